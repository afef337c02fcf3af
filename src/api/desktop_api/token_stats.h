#pragma once
// The dashboard's summary of Ark token usage.

#include <optional>
#include <string>

#include "core/json.h"

namespace qa {

struct TokenStats {
  long long total_tokens = 0;
  std::string total_tokens_text = "0";
  long long input_tokens = 0;
  long long output_tokens = 0;
  long long token_file_count = 0;
};

// A file count below 1 shows as 0; the total's text has its digits grouped by ","
// ("0" for a total of 0 or less).
TokenStats make_token_stats(long long total, long long input, long long output,
                            long long file_count);

// The figures of a get_stats answer; nullopt when the answer is not a success or holds
// a value that is not a whole number (missing, null, 0 and empty values count as 0).
std::optional<TokenStats> token_stats_from_cloud(const Json& answer);

}  // namespace qa
