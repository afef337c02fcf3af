#include "api/desktop_api/log_calendar.h"

#include <cstdio>

namespace qa {

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int to_int(std::string_view s) {
  int value = 0;
  for (char c : s) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::optional<YearMonth> parse_month_text(std::string_view text) {
  if (text.size() < 6 || text.size() > 7 || text[4] != '-') return std::nullopt;
  std::string_view year = text.substr(0, 4);
  std::string_view month = text.substr(5);
  if (!all_digits(year) || !all_digits(month)) return std::nullopt;
  const int m = to_int(month);
  if (m < 1 || m > 12) return std::nullopt;
  const int y = to_int(year);
  if (y < 1) return std::nullopt;
  return YearMonth{y, m};
}

std::string format_year_month(YearMonth ym) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", ym.year, ym.month);
  return buf;
}

Json month_grid(YearMonth ym, const std::map<std::string, long long>& counts_by_date) {
  const Date first{ym.year, ym.month, 1};
  const Date last{ym.year, ym.month, days_in_month(ym.year, ym.month)};
  const Date start = add_days(first, -weekday_of(first));
  const Date end = add_days(last, 6 - weekday_of(last));
  Json days = Json::array();
  for (Date d = start; d <= end; d = add_days(d, 1)) {
    const std::string iso = format_date(d);
    const bool in_month = d.year == ym.year && d.month == ym.month;
    long long count = 0;
    if (in_month) {
      auto it = counts_by_date.find(iso);
      if (it != counts_by_date.end()) count = it->second;
    }
    days.push_back({{"date", iso}, {"day", d.day}, {"in_month", in_month}, {"count", count}});
  }
  return days;
}

std::optional<LocalStamp> local_stamp(std::string_view recorded_at) {
  const auto t = parse_iso(recorded_at);
  if (!t) return std::nullopt;
  return LocalStamp{format_local(*t, "%Y-%m-%d %H:%M:%S"), format_local(*t, "%H:%M:%S")};
}

}  // namespace qa
