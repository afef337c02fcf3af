#pragma once
// What the report model is given: the records of the range, sampled, as text, and
// statistics over them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "models/logs/status_sink.h"
#include "models/reports/report_cloud.h"

namespace qa {

inline constexpr long long REPORT_LOGS_PAGE_SIZE = 100;
inline constexpr std::size_t REPORT_MAX_PER_DAY = 30;
inline constexpr std::size_t MAX_LOGS_TEXT_LEN = 256000;
inline constexpr std::string_view LOGS_TRUNCATION_NOTICE = "\n...（后续记录已截断）";

struct ReportFeatures {
  long long days = 0;
  double avg_per_day = 0;  // rounded to one decimal
  std::string max_day;
  long long max_count = 0;
  std::string min_day;
  long long min_count = 0;
  std::string peak_hours = "无";
  long long idle_seconds_total = 0;
  long long idle_sessions_total = 0;
};

// Every record of the range, page by page, with a status line per page. A failed page
// is reported and ends the fetch; what was collected until then is the result.
std::vector<Json> fetch_all_user_logs(ReportCloud& cloud, const std::string& start_date,
                                      const std::string& end_date, const StatusSink& on_status);

// Analysed, not skipped records, grouped by day (ascending), each day sorted by time and
// sampled evenly down to max_per_day records.
std::vector<Json> compress_logs(const std::vector<Json>& logs,
                                std::size_t max_per_day = REPORT_MAX_PER_DAY);
// The positions kept of a day with n records: all, or max_per_day spread evenly with the
// first and the last.
std::vector<std::size_t> sample_positions(std::size_t n, std::size_t max_per_day);

// One line per record: "2025-03-01 14:05 - description".
std::string build_logs_text(const std::vector<Json>& logs);
// Cuts text beyond MAX_LOGS_TEXT_LEN code points and appends the notice; true when cut.
bool truncate_logs_text(std::string& text);

ReportFeatures analyze_logs_features(const std::vector<Json>& logs, std::string_view start_date,
                                     std::string_view end_date);
// Idle totals of the range from the service; any failure leaves them at 0.
void add_idle_totals(ReportCloud& cloud, const std::string& start_date, const std::string& end_date,
                     ReportFeatures& features);

}  // namespace qa
