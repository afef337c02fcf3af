#include "api/desktop_api/log_calendar.h"

#include <gtest/gtest.h>

#include "support/environment.h"

namespace qa {
namespace {

TEST(ParseMonthText, ReadsFourDigitYearAndOneOrTwoDigitMonth) {
  struct Case {
    const char* text;
    std::optional<YearMonth> want;
  } cases[] = {
      {"2024-03", YearMonth{2024, 3}},  {"2024-3", YearMonth{2024, 3}},
      {"2024-12", YearMonth{2024, 12}}, {"2024-13", std::nullopt},
      {"2024-0", std::nullopt},         {"", std::nullopt},
      {"24-03", std::nullopt},          {" 2024-03", std::nullopt},
      {"2024-03-01", std::nullopt},     {"2024/03", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_month_text(c.text), c.want) << c.text;
  EXPECT_EQ(format_year_month({2025, 1}), "2025-01");
}

TEST(MonthGrid, CoversWholeWeeksFromMondayToSunday) {
  struct Case {
    YearMonth ym;
    std::size_t cells;
    const char* first;
    const char* last;
  } cases[] = {
      {{2021, 2}, 28, "2021-02-01", "2021-02-28"},  // 28 days starting on a Monday
      {{2021, 8}, 42, "2021-07-26", "2021-09-05"},  // 31 days starting on a Sunday
      {{2024, 12}, 42, "2024-11-25", "2025-01-05"},
  };
  for (const auto& c : cases) {
    const Json grid = month_grid(c.ym, {});
    ASSERT_EQ(grid.size(), c.cells) << format_year_month(c.ym);
    EXPECT_EQ(grid.front()["date"], c.first);
    EXPECT_EQ(grid.back()["date"], c.last);
  }
}

TEST(MonthGrid, CountsOnlyDaysOfTheMonth) {
  const Json grid = month_grid({2024, 12}, {{"2024-11-30", 5}, {"2024-12-02", 3}});
  EXPECT_EQ(grid[5],
            (Json{{"date", "2024-11-30"}, {"day", 30}, {"in_month", false}, {"count", 0}}));
  EXPECT_EQ(grid[7], (Json{{"date", "2024-12-02"}, {"day", 2}, {"in_month", true}, {"count", 3}}));
}

TEST(LocalStamp, ConvertsToTheComputersZone) {
  test::set_time_zone("UTC-8");
  struct Case {
    const char* text;
    const char* display;
    const char* time;
  } cases[] = {
      {"2024-05-01T23:30:00Z", "2024-05-02 07:30:00", "07:30:00"},
      {"2024-05-01 23:30:00.250+00:00", "2024-05-02 07:30:00", "07:30:00"},
      {"2024-05-01T09:15:00", "2024-05-01 09:15:00", "09:15:00"},
      {"2024-05-01T09:15:00+09:00", "2024-05-01 08:15:00", "08:15:00"},
  };
  for (const auto& c : cases) {
    const auto stamp = local_stamp(c.text);
    ASSERT_TRUE(stamp) << c.text;
    EXPECT_EQ(stamp->display_time, c.display) << c.text;
    EXPECT_EQ(stamp->time, c.time) << c.text;
  }
  EXPECT_FALSE(local_stamp("yesterday"));
  EXPECT_FALSE(local_stamp(""));
}

}  // namespace
}  // namespace qa
