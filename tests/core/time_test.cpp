#include "core/time.h"

#include <gtest/gtest.h>

#include "support/environment.h"

namespace qa {
namespace {

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override { test::set_time_zone("UTC-8"); }
};

TEST_F(TimeTest, FormatsLocalIsoWithOffset) {
  auto t = parse_iso("2025-03-01T06:05:09.123Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(format_iso_local(*t), "2025-03-01T14:05:09.123+08:00");
  EXPECT_EQ(local_date(*t), "2025-03-01");
  EXPECT_EQ(format_local(*t, "%H:%M:%S"), "14:05:09");
}

TEST_F(TimeTest, ParsesOffsetsAndLocal) {
  auto a = parse_iso("2025-03-01T14:05:09+08:00");
  auto b = parse_iso("2025-03-01T14:05:09");
  auto c = parse_iso("2025-03-01 06:05:09Z");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, *c);
  EXPECT_TRUE(parse_iso("2025-03-01"));
  for (const char* bad :
       {"", "2025-13-01", "2025-02-30T00:00", "2025-03-01T25:00", "x", "2025-03-01T10:00Zjunk"})
    EXPECT_FALSE(parse_iso(bad)) << bad;
}

// Found by fuzzing: years a TimePoint cannot hold overflowed (undefined behaviour)
// instead of being no time.
TEST_F(TimeTest, YearsBeyondWhatATimePointHoldsAreNoTime) {
  for (const char* far : {"4050-02-27", "9999-12-31T23:59:59Z", "2263-01-01T00:00:00+08:00",
                          "0001-01-01T00:00:00Z", "1600-01-01"})
    EXPECT_FALSE(parse_iso(far)) << far;
  EXPECT_TRUE(parse_iso("2261-12-31T00:00:00Z"));
  EXPECT_TRUE(parse_iso("1700-01-01T00:00:00Z"));
  EXPECT_FALSE(from_local(4050, 2, 27));
}

TEST_F(TimeTest, CalendarHelpers) {
  EXPECT_EQ(days_in_month(2024, 2), 29);
  EXPECT_EQ(days_in_month(2100, 2), 28);
  EXPECT_EQ(weekday_of({2024, 1, 1}), 0);    // Monday
  EXPECT_EQ(weekday_of({2026, 12, 20}), 6);  // Sunday
  EXPECT_EQ(format_date(add_days({2024, 12, 31}, 1)), "2025-01-01");
  EXPECT_FALSE(parse_date("2024-3-01"));
}

TEST(FakeClockTest, Advances) {
  FakeClock clock(TimePoint(std::chrono::seconds(100)));
  clock.advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(clock.now(), TimePoint(std::chrono::milliseconds(101500)));
}

}  // namespace
}  // namespace qa
