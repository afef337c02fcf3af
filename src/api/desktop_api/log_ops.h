#pragma once
// The logs group: the month calendar, a day and one record (which never report a cloud
// failure: the views just show no records), and the day timeline, the search and the
// week's numbers (which say when the cloud failed). Implemented in log_views.cpp and
// day_ops.cpp.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "api/desktop_api/api_dispatcher.h"
#include "api/desktop_api/api_options.h"
#include "api/desktop_api/day_record_cache.h"
#include "backend/runtime/cloud_api.h"

namespace qa {

struct LogListing;

class LogOps {
 public:
  LogOps(CloudAPI& cloud, const DesktopApiOptions& options);
  void register_with(ApiDispatcher& dispatcher);

  Json get_log_calendar(const Json& month);
  Json get_log_day(const Json& day_key);
  Json get_log_entry(const Json& entry_id);
  // The cloud records of this device, fetched by pages of 100 until `limit`, handed to
  // `visit` one by one in the order received and not kept; visit returns false to stop.
  void fetch_cloud_logs(const std::optional<std::string>& start_date,
                        const std::optional<std::string>& end_date, std::size_t limit,
                        const std::function<bool(const Json& log)>& visit);
  static Json format_cloud_log_entry(const Json& log);
  Json get_log_day_timeline(const Json& day_key);
  Json search_logs(const Json& payload);
  // This week up to the given day (today when empty): records and idle time.
  Json get_week_numbers(const Json& day_key);

 private:
  std::string log_dir_text() const;
  Date today() const { return today_on(*options_.clock); }
  LogListing search_listing(const Date& day, const Date& today_date);

  CloudAPI& cloud_;
  const DesktopApiOptions& options_;
  DayRecordCache day_cache_;  // past days' records for the search
};

}  // namespace qa
