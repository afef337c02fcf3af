#include "core/time.h"

#include <cstdio>
#include <ctime>

namespace qa {
namespace {

using namespace std::chrono;

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

long long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

Date civil_from_days(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

struct LocalTm {
  std::tm tm{};
  int utc_offset_sec = 0;
};

LocalTm local_tm(TimePoint t) {
  std::time_t tt = system_clock::to_time_t(time_point_cast<seconds>(t) > t
                                               ? time_point_cast<seconds>(t) - seconds(1)
                                               : time_point_cast<seconds>(t));
  LocalTm local;
#if defined(_WIN32)
  if (localtime_s(&local.tm, &tt) != 0) gmtime_s(&local.tm, &tt);
#else
  localtime_r(&tt, &local.tm);
#endif
  // The offset is what the wall clock shows minus the instant (tm_gmtoff where the C
  // library has it; the Windows runtime has not).
  const long long wall =
      days_from_civil(local.tm.tm_year + 1900, local.tm.tm_mon + 1, local.tm.tm_mday) * 86400 +
      local.tm.tm_hour * 3600 + local.tm.tm_min * 60 + local.tm.tm_sec;
  local.utc_offset_sec = static_cast<int>(wall - static_cast<long long>(tt));
  return local;
}

}  // namespace

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

TimePoint FakeClock::now() const {
  std::lock_guard lock(mu_);
  return now_;
}
void FakeClock::set(TimePoint t) {
  std::lock_guard lock(mu_);
  now_ = t;
}
void FakeClock::advance(std::chrono::milliseconds d) {
  std::lock_guard lock(mu_);
  now_ += d;
}

LocalTime to_local(TimePoint t) {
  const LocalTm local = local_tm(t);
  const std::tm& tm = local.tm;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  return LocalTime{tm.tm_year + 1900,   tm.tm_mon + 1, tm.tm_mday,           tm.tm_hour,
                   tm.tm_min,           tm.tm_sec,     static_cast<int>(ms), (tm.tm_wday + 6) % 7,
                   local.utc_offset_sec};
}

namespace {

// A TimePoint counts nanoseconds in 64 bits (about 1678 to 2261); seconds beyond that
// (a year such as 4050 in a damaged record) would overflow, so they are no time.
std::optional<TimePoint> time_point_at(long long secs) {
  constexpr long long kLimit =
      std::chrono::duration_cast<seconds>(TimePoint::duration::max()).count() - 86400;
  if (secs > kLimit || secs < -kLimit) return std::nullopt;
  return TimePoint(seconds(secs));
}

}  // namespace

std::optional<TimePoint> from_local(int year, int month, int day, int hour, int minute, int second,
                                    int millisecond) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  std::time_t tt = std::mktime(&tm);
  if (tt == static_cast<std::time_t>(-1) && !(year == 1969 || year == 1970)) return std::nullopt;
  const std::optional<TimePoint> at = time_point_at(static_cast<long long>(tt));
  if (!at) return std::nullopt;
  return *at + milliseconds(millisecond);
}

std::string format_iso_local(TimePoint t) {
  LocalTime lt = to_local(t);
  int off = lt.utc_offset_sec;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", lt.year, lt.month,
                lt.day, lt.hour, lt.minute, lt.second, lt.millisecond, sign, off / 3600,
                (off % 3600) / 60);
  return buf;
}

std::string format_local(TimePoint t, const char* fmt) {
  const std::tm tm = local_tm(t).tm;
  char buf[256];
  std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

std::string local_date(TimePoint t) { return format_local(t, "%Y-%m-%d"); }

std::optional<TimePoint> parse_iso(std::string_view s) {
  int y, mo, d, h = 0, mi = 0, sec = 0;
  long long frac_us = 0;
  if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo)) return std::nullopt;
  std::size_t pos = 10;
  if (pos < s.size()) {
    if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
    ++pos;
    if (!digits(s, pos, 2, h) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
        !digits(s, pos + 3, 2, mi))
      return std::nullopt;
    pos += 5;
    if (pos < s.size() && s[pos] == ':') {
      if (!digits(s, pos + 1, 2, sec)) return std::nullopt;
      pos += 3;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        std::size_t start = pos;
        long long scale = 100000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          if (scale > 0) frac_us += (s[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == start) return std::nullopt;
      }
    }
    if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  }
  std::optional<int> offset;
  if (pos < s.size()) {
    if (s[pos] == 'Z' || s[pos] == 'z') {
      offset = 0;
      ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
      int oh, om = 0;
      int sign = s[pos] == '-' ? -1 : 1;
      if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
      pos += 3;
      if (pos < s.size() && s[pos] == ':') ++pos;
      if (pos < s.size()) {
        if (!digits(s, pos, 2, om)) return std::nullopt;
        pos += 2;
      }
      if (oh > 23 || om > 59) return std::nullopt;
      offset = sign * (oh * 3600 + om * 60);
    }
    if (pos != s.size()) return std::nullopt;
  }
  if (offset) {
    long long secs = days_from_civil(y, mo, d) * 86400LL + h * 3600 + mi * 60 + sec - *offset;
    const std::optional<TimePoint> at = time_point_at(secs);
    if (!at) return std::nullopt;
    return *at + microseconds(frac_us);
  }
  auto local = from_local(y, mo, d, h, mi, sec);
  if (!local) return std::nullopt;
  return *local + microseconds(frac_us);
}

std::optional<Date> parse_date(std::string_view s) {
  int y, m, d;
  if (s.size() != 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
  return Date{y, m, d};
}

std::string format_date(const Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[(month - 1) % 12];
}

int weekday_of(const Date& d) {
  long long z = days_from_civil(d.year, d.month, d.day);  // 1970-01-01 was a Thursday
  return static_cast<int>(((z % 7) + 7 + 3) % 7);
}

Date add_days(const Date& d, int days) {
  return civil_from_days(days_from_civil(d.year, d.month, d.day) + days);
}

}  // namespace qa
