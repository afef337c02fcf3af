#pragma once
// Month and day arithmetic of the log views: reading the month the page asks for, the
// month grid from Monday to Sunday, and local display times of cloud records.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "core/time.h"

namespace qa {

struct YearMonth {
  int year;
  int month;  // 1..12
  auto operator<=>(const YearMonth&) const = default;
};

// "2024-03" or "2024-3": four-digit year, "-", a month of one or two digits in 1..12.
// Anything else (blanks included) gives nullopt.
std::optional<YearMonth> parse_month_text(std::string_view text);
// YYYY-MM.
std::string format_year_month(YearMonth ym);

// Whole weeks, Monday first, holding every day of the month: 28 to 42 cells, each
// {date, day, in_month, count}. Days outside the month count 0 whatever counts says.
Json month_grid(YearMonth ym, const std::map<std::string, long long>& counts_by_date);

// The record time in the computer's zone as "%Y-%m-%d %H:%M:%S" and "%H:%M:%S"; nullopt
// when the text does not read as an ISO 8601 date and time. A text without an offset
// is local time already.
struct LocalStamp {
  std::string display_time;
  std::string time;
};
std::optional<LocalStamp> local_stamp(std::string_view recorded_at);

}  // namespace qa
