// The day timeline with previews and the search of descriptions. Unlike the older log
// views these say when the cloud could not be reached, so that a failed listing is
// never shown as a day without records.

#include <algorithm>
#include <atomic>

#include "api/desktop_api/api_args.h"
#include "api/desktop_api/api_result.h"
#include "api/desktop_api/day_timeline.h"
#include "api/desktop_api/log_listing.h"
#include "api/desktop_api/log_ops.h"
#include "core/owned_threads.h"
#include "core/text.h"

namespace qa {

namespace {

constexpr std::size_t kDayLimit = 5000;
constexpr int kSearchDefaultDays = 30;
constexpr int kSearchMaxDays = 366;
constexpr std::size_t kSearchMaxHits = 500;
// Days are fetched side by side: each is a few round trips of its own.
constexpr std::size_t kSearchThreads = 8;

Json listing_failure(const std::string& cloud_text) {
  return failure_answer("读取云端记录失败：" + cloud_text);
}

}  // namespace

Json LogOps::get_log_day_timeline(const Json& day_key) {
  return guarded("读取时间轴失败：", [&]() -> Json {
    const std::string key = trim(arg_text(day_key));
    const auto day = parse_date(key);
    if (!day) return failure_answer("日期格式应为 YYYY-MM-DD");
    const LogListing listing = fetch_log_listing(cloud_, key, key, kDayLimit);
    if (listing.error) return listing_failure(*listing.error);
    const Json idle = cloud_.get_idle_stats(key, key, cloud_.device_id());
    return day_timeline_payload(key, *day, listing.logs, idle);
  });
}

Json LogOps::get_week_numbers(const Json& day_key) {
  return guarded("读取本周统计失败：", [&]() -> Json {
    const std::string key = trim(arg_text(day_key));
    const auto parsed = key.empty() ? std::optional<Date>(today()) : parse_date(key);
    if (!parsed) return failure_answer("日期格式应为 YYYY-MM-DD");
    const std::string monday = format_date(add_days(*parsed, -weekday_of(*parsed)));
    const std::string day = format_date(*parsed);
    std::string error;
    const auto count = count_logs(cloud_, monday, day, error);
    if (!count) return listing_failure(error);
    const Json idle = cloud_.get_idle_stats(monday, day, cloud_.device_id());
    const Json* data = truthy_at(idle, "success") ? find_member(idle, "data") : nullptr;
    auto figure = [&](const char* name) -> Json {
      const Json* v = data == nullptr ? nullptr : find_member(*data, name);
      return v == nullptr ? Json(nullptr) : Json(whole_number(*v).value_or(0));
    };
    return {{"success", true},
            {"start_date", monday},
            {"end_date", day},
            {"record_count", *count},
            {"idle_seconds", figure("total_idle_seconds")},
            {"idle_sessions", figure("total_idle_sessions")}};
  });
}

LogListing LogOps::search_listing(const Date& day, const Date& today_date) {
  const std::string key = format_date(day);
  if (day >= add_days(today_date, -1)) return fetch_log_listing(cloud_, key, key, kDayLimit);
  // An older day is read again only when its count changed; counting is one short page.
  LogListing out;
  std::string error;
  const auto count = count_logs(cloud_, key, key, error);
  if (!count) {
    out.error = error;
    return out;
  }
  const std::string cache_key =
      key + "|" + cloud_.user_phone().value_or("") + "|" + cloud_.device_id();
  if (auto kept = day_cache_.find(cache_key, *count)) {
    out.logs = std::move(*kept);
    return out;
  }
  out = fetch_log_listing(cloud_, key, key, kDayLimit);
  if (!out.error && static_cast<long long>(out.logs.size()) == *count)
    day_cache_.store(cache_key, *count, out.logs);
  return out;
}

Json LogOps::search_logs(const Json& payload) {
  return guarded("搜索失败：", [&]() -> Json {
    const std::string query = payload_text(payload, "query");
    if (query.empty()) return failure_answer("请输入要搜索的内容");
    const Date now = today();
    const std::string start_text = payload_text(payload, "start_date");
    const std::string end_text = payload_text(payload, "end_date");
    const auto end = end_text.empty() ? std::optional<Date>(now) : parse_date(end_text);
    const auto start = start_text.empty() && end
                           ? std::optional<Date>(add_days(*end, 1 - kSearchDefaultDays))
                           : parse_date(start_text);
    if (!start || !end) return failure_answer("日期格式应为 YYYY-MM-DD");
    if (*start > *end) return failure_answer("开始日期不能晚于结束日期");
    if (add_days(*start, kSearchMaxDays) <= *end)
      return failure_answer("搜索范围最长一年，请缩短日期范围");

    const LogSearch search{query, *start, *end};
    const std::vector<Date> days = search_days(search);
    std::vector<LogListing> listings(days.size());
    std::atomic<std::size_t> next{0};
    {
      OwnedThreads workers;
      const std::size_t n = std::min(kSearchThreads, days.size());
      for (std::size_t w = 0; w < n; ++w) {
        workers.start("log-search-" + std::to_string(w), [&] {
          for (std::size_t i = next++; i < days.size(); i = next++) {
            listings[i] = search_listing(days[i], now);
            // One failed day fails the search: the others would look complete.
            if (listings[i].error) next = days.size();
          }
        });
      }
      workers.join_all();
    }

    Json groups = Json::array();
    std::size_t total = 0;
    bool truncated = false;
    for (std::size_t i = 0; i < days.size(); ++i) {
      if (listings[i].error) return listing_failure(*listings[i].error);
      Json hits = search_day(listings[i].logs, search, days[i]);
      if (hits.empty()) continue;
      const std::size_t count = hits.size();
      if (total + hits.size() > kSearchMaxHits) {
        hits.erase(hits.begin() + static_cast<std::ptrdiff_t>(kSearchMaxHits - total), hits.end());
        truncated = true;
      }
      total += hits.size();
      groups.push_back({{"day", format_date(days[i])}, {"count", count}, {"hits", hits}});
      if (truncated) break;
    }
    return {{"success", true},
            {"query", query},
            {"start_date", format_date(*start)},
            {"end_date", format_date(*end)},
            {"total", total},
            {"truncated", truncated},
            {"days", std::move(groups)}};
  });
}

}  // namespace qa
