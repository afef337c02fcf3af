#include "api/desktop_api/log_listing.h"

#include "api/desktop_api/api_args.h"

namespace qa {

namespace {

// Large pages: a busy day is several hundred records, and every page is a round trip.
constexpr long long kPageSize = 500;

}  // namespace

LogListing fetch_log_listing(CloudAPI& cloud, const std::string& start_date,
                             const std::string& end_date, std::size_t limit) {
  LogListing out;
  for (long long page = 1; out.logs.size() < limit; ++page) {
    Json answer;
    try {
      answer = cloud.get_logs({{"start_date", start_date},
                               {"end_date", end_date},
                               {"limit", kPageSize},
                               {"page", page}});
    } catch (const std::exception& e) {
      out.error = e.what();
      break;
    }
    if (!truthy_at(answer, "success")) {
      const Json* message = find_member(answer, "message");
      const std::string text = message == nullptr ? "" : arg_text(*message);
      out.error = text.empty() ? "云端没有给出记录列表" : text;
      break;
    }
    const Json* data = find_member(answer, "data");
    if (data == nullptr || !data->is_array() || data->empty()) break;
    for (const auto& log : *data) {
      if (out.logs.size() >= limit) break;
      out.logs.push_back(log);
    }
    const Json* pages = find_member(answer, "pages");
    if (page >= (pages == nullptr ? 1 : whole_number(*pages).value_or(page))) break;
  }
  return out;
}

}  // namespace qa
