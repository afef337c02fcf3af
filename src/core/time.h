#pragma once
// Wall-clock time: the Clock seam, local ISO 8601 stamps and local dates.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qa {

using TimePoint = std::chrono::system_clock::time_point;

// Where "now" comes from. Tests hand a FakeClock to whatever reads the time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
  // The process-wide real clock.
  static const SystemClock& instance();
};

class FakeClock final : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint{}) : now_(start) {}
  TimePoint now() const override;
  void set(TimePoint t);
  void advance(std::chrono::milliseconds d);

 private:
  mutable std::mutex mu_;
  TimePoint now_;
};

// Broken-down local time of t (TZ applies).
struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
  int weekday;  // 0 = Monday .. 6 = Sunday
  int utc_offset_sec;
};
LocalTime to_local(TimePoint t);
// The local time point of a wall-clock date and time; nullopt when it does not exist.
std::optional<TimePoint> from_local(int year, int month, int day, int hour = 0, int minute = 0,
                                    int second = 0, int millisecond = 0);

// 2025-03-01T14:05:09.123+08:00
std::string format_iso_local(TimePoint t);
// strftime of the local time, e.g. "%Y-%m-%d" or "%H:%M:%S".
std::string format_local(TimePoint t, const char* fmt);
// "%Y-%m-%d" of the local date.
std::string local_date(TimePoint t);

// Parses "YYYY-MM-DD[T| ]HH:MM[:SS[.fff…]][Z|±HH:MM|±HHMM]" or a bare date; a value
// without offset is local time.
std::optional<TimePoint> parse_iso(std::string_view text);
// Parses "YYYY-MM-DD" strictly (valid calendar date).
struct Date {
  int year, month, day;
  auto operator<=>(const Date&) const = default;
};
std::optional<Date> parse_date(std::string_view text);
std::string format_date(const Date& d);
int days_in_month(int year, int month);
// 0 = Monday .. 6 = Sunday.
int weekday_of(const Date& d);
Date add_days(const Date& d, int days);

}  // namespace qa
