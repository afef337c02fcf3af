#pragma once
// A day of records as a person reads it: each record's first sentence beside its time,
// trigger and monitors, the idle spans of the day, and the day's numbers; and a search
// of the records' descriptions. Pure functions over the cloud's records, so the
// operations that fetch them stay thin.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace qa {

// The description's first sentence on one line: list and heading marks dropped, cut
// at the first sentence end, at most max_chars code points.
std::string first_sentence(std::string_view description, std::size_t max_chars = 120);

// One record as the timeline shows it: {id, recorded_at, time, second_of_day, preview,
// trigger, manual, monitors, status ("ok", "skipped" or "failed"), error}.
// second_of_day counts from the local midnight of `day`, clamped to the day.
Json record_preview(const Json& record, const Date& day);

// The day payload of get_log_day_timeline: records oldest first, idle spans from the
// idle statistics' sessions, and the day's numbers. `idle` is the idle statistics
// envelope; a failed one leaves the spans empty and names the failure in idle_error.
Json day_timeline_payload(const std::string& day_key, const Date& day, const Json& records,
                          const Json& idle);

// Searching: a query with its date range, and the hits of one day's records.
struct LogSearch {
  std::string query;  // trimmed
  Date start, end;    // both included, start <= end
};
// The range of days of a search, newest first.
std::vector<Date> search_days(const LogSearch& search);
// The records of one day whose description holds the query (ASCII letters match either
// case), newest first: {id, time, snippet}; snippet is one line around the first match.
Json search_day(const Json& records, const LogSearch& search, const Date& day);

}  // namespace qa
