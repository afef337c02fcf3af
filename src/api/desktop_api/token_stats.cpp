#include "api/desktop_api/token_stats.h"

#include <algorithm>

#include "core/text.h"

namespace qa {

TokenStats make_token_stats(long long total, long long input, long long output,
                            long long file_count) {
  TokenStats stats;
  stats.total_tokens = total;
  stats.total_tokens_text = total > 0 ? thousands(total) : "0";
  stats.input_tokens = input;
  stats.output_tokens = output;
  stats.token_file_count = std::max(file_count, 0LL);
  return stats;
}

std::optional<TokenStats> token_stats_from_cloud(const Json& answer) {
  if (!truthy_at(answer, "success")) return std::nullopt;
  const Json* data = find_member(answer, "data");
  if (data == nullptr || !data->is_object()) return std::nullopt;
  long long values[4];
  const char* keys[4] = {"total_tokens", "total_input_tokens", "total_output_tokens",
                         "usage_log_count"};
  for (int i = 0; i < 4; ++i) {
    const Json* v = find_member(*data, keys[i]);
    if (v == nullptr || !truthy(*v)) {
      values[i] = 0;
      continue;
    }
    const auto n = whole_number(*v);
    if (!n) return std::nullopt;
    values[i] = *n;
  }
  return make_token_stats(values[0], values[1], values[2], values[3]);
}

}  // namespace qa
