#include "controllers/web_recorder/work_summary.h"

#include <gtest/gtest.h>

#include "support/environment.h"

namespace qa {
namespace {

class NextFullHour : public ::testing::Test {
 protected:
  void SetUp() override { set_zone("UTC-8"); }
  void TearDown() override { set_zone("UTC-8"); }
  static void set_zone(const char* tz) { test::set_time_zone(tz); }
  static TimePoint at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return *from_local(y, mo, d, h, mi, s, ms);
  }
};

TEST_F(NextFullHour, IsTheNextHourOfTheLocalClock) {
  const std::pair<TimePoint, TimePoint> cases[] = {
      {at(2025, 3, 1, 13, 59, 59, 500), at(2025, 3, 1, 14, 0, 0)},
      {at(2025, 3, 1, 14, 0, 0), at(2025, 3, 1, 15, 0, 0)},
      {at(2025, 3, 1, 14, 0, 0, 1), at(2025, 3, 1, 15, 0, 0)},
      {at(2025, 3, 1, 23, 30, 0), at(2025, 3, 2, 0, 0, 0)},
      {at(2025, 12, 31, 23, 59, 59, 999), at(2026, 1, 1, 0, 0, 0)},
  };
  for (const auto& [now, next] : cases) {
    EXPECT_EQ(format_iso_local(next_full_hour(now)), format_iso_local(next));
  }
  // Below a millisecond too.
  const TimePoint almost = at(2025, 3, 1, 13, 0, 0) - std::chrono::microseconds(1);
  EXPECT_EQ(next_full_hour(almost), at(2025, 3, 1, 13, 0, 0));
}

TEST_F(NextFullHour, FollowsAZoneWithAHalfHourOffset) {
  set_zone("IST-5:30");
  EXPECT_EQ(format_iso_local(next_full_hour(at(2025, 3, 1, 13, 10, 0))),
            "2025-03-01T14:00:00.000+05:30");
}

}  // namespace
}  // namespace qa
