#include "api/desktop_api/log_listing.h"

#include "api/desktop_api/api_args.h"

namespace qa {

namespace {

std::string failure_text(const Json& answer) {
  const Json* message = find_member(answer, "message");
  const std::string text = message == nullptr ? "" : arg_text(*message);
  return text.empty() ? "云端没有给出记录列表" : text;
}

Json listing_page(CloudAPI& cloud, const std::string& start_date, const std::string& end_date,
                  long long size, long long page) {
  return cloud.get_logs(
      {{"start_date", start_date}, {"end_date", end_date}, {"limit", size}, {"page", page}});
}

// Large pages: a busy day is several hundred records, and every page is a round trip.
constexpr long long kPageSize = 1000;

}  // namespace

LogListing fetch_log_listing(CloudAPI& cloud, const std::string& start_date,
                             const std::string& end_date, std::size_t limit) {
  LogListing out;
  for (long long page = 1; out.logs.size() < limit; ++page) {
    Json answer;
    try {
      answer = listing_page(cloud, start_date, end_date, kPageSize, page);
    } catch (const std::exception& e) {
      out.error = e.what();
      break;
    }
    if (!truthy_at(answer, "success")) {
      out.error = failure_text(answer);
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

std::optional<long long> count_logs(CloudAPI& cloud, const std::string& start_date,
                                    const std::string& end_date, std::string& error) {
  const Json answer = listing_page(cloud, start_date, end_date, 1, 1);
  if (!truthy_at(answer, "success")) {
    error = failure_text(answer);
    return std::nullopt;
  }
  const Json* data = find_member(answer, "data");
  if (data == nullptr || !data->is_array() || data->empty()) return 0;
  const Json* pages = find_member(answer, "pages");
  return pages == nullptr ? 1 : whole_number(*pages).value_or(1);
}

}  // namespace qa
