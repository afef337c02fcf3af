#pragma once
// What the report model is given: the records of the range, sampled, as text, and
// statistics over them.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backend/runtime/cloud_api.h"
#include "core/json.h"
#include "core/spill_file.h"
#include "models/logs/status_sink.h"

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
std::vector<Json> fetch_all_user_logs(CloudAPI& cloud, const std::string& start_date,
                                      const std::string& end_date, const StatusSink& on_status);
// The same walk, handing each record to `take` as its page arrives instead of keeping it.
void fetch_user_logs(CloudAPI& cloud, const std::string& start_date, const std::string& end_date,
                     const StatusSink& on_status,
                     const std::function<void(const Json& record)>& take);

// Analysed, not skipped records, grouped by day (ascending), each day sorted by time and
// sampled evenly down to max_per_day records.
std::vector<Json> compress_logs(const std::vector<Json>& logs,
                                std::size_t max_per_day = REPORT_MAX_PER_DAY);
// compress_logs over records given one at a time, holding only each kept record's day,
// time and place in a spill file rather than the record. finish() gives what
// compress_logs gives for all the records added, in the members that the record text and
// the statistics read: "recorded_at" (when present) and "analysis".
class LogSampler {
 public:
  explicit LogSampler(std::size_t max_per_day = REPORT_MAX_PER_DAY) : max_per_day_(max_per_day) {}
  void add(const Json& record);
  // Records added, kept or not.
  std::size_t added() const { return added_; }
  std::vector<Json> finish();

 private:
  struct Held {
    std::string recorded_at;
    SpillFile::Slice slice;
  };
  std::size_t max_per_day_;
  std::size_t added_ = 0;
  std::map<std::string, std::vector<Held>> by_day_;  // ascending day text
  SpillFile spill_;
};

// The members of a record that the record text and the statistics read.
Json text_members(const Json& record);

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
void add_idle_totals(CloudAPI& cloud, const std::string& start_date, const std::string& end_date,
                     ReportFeatures& features);

}  // namespace qa
