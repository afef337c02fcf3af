#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/files.h"
#include "support/api_fixture.h"
#include "support/environment.h"

namespace qa {
namespace {

class LogViewsTest : public test::ApiFixture {
 protected:
  LogViewsTest() {
    test::set_time_zone("UTC-8");
    clock_.set(*from_local(2025, 3, 15, 10));
  }

  DesktopWebApi& api() {
    DesktopApiOptions options = fast_options();
    options.clock = &clock_;
    options.home = tmp_.path() / "home";
    return make_api(test::TEST_PHONE, options);
  }

  void script_logs(const Json& data, int pages = 1) {
    script_json("/api/get_logs.php", 200, {{"success", true}, {"data", data}, {"pages", pages}});
  }

  std::vector<std::pair<std::string, std::string>> query_of(std::size_t i) {
    return requests().at(i).query();
  }

  FakeClock clock_;
};

TEST_F(LogViewsTest, CalendarCountsTheMonthsRecordsByTheirWrittenDate) {
  api();
  script_logs({{{"id", 1}, {"recorded_at", "2024-12-02T08:00:00+08:00"}},
               {{"id", 2}, {"recorded_at", "2024-12-02T23:30:00Z"}},
               {{"id", 3}, {"recorded_at", "2024-11-30T12:00:00"}},
               {{"id", 4}, {"recorded_at", ""}}},
              2);
  script_logs({{{"id", 5}, {"recorded_at", "2024-12-31T09:00:00"}}}, 2);
  const Json cal = call("get_log_calendar", Json::array({"2024-12"}));

  EXPECT_EQ(query_of(0),
            (std::vector<std::pair<std::string, std::string>>{{"start_date", "2024-12-01"},
                                                              {"end_date", "2025-01-01"},
                                                              {"limit", "100"},
                                                              {"page", "1"},
                                                              {"user_phone", test::TEST_PHONE},
                                                              {"device_id", test::TEST_DEVICE}}));
  EXPECT_EQ(query_of(1)[3].second, "2");
  EXPECT_EQ(requests().size(), 2u);

  EXPECT_EQ(cal["title"], "2024-12 日历");
  EXPECT_EQ(cal["log_dir"], paths_.LOG_DIR.string());
  EXPECT_EQ(cal["month"], "2024-12");
  EXPECT_EQ(cal["year"], 2024);
  EXPECT_EQ(cal["month_num"], 12);
  EXPECT_EQ(cal["prev_month"], "2024-11");
  EXPECT_EQ(cal["next_month"], "2025-01");
  EXPECT_EQ(cal["summary_count"], 5);
  EXPECT_EQ(cal["covered_day_count"], 3);  // 11-30 counts here though its cell shows 0
  const Json& days = cal["days"];
  ASSERT_EQ(days.size(), 42u);
  EXPECT_EQ(days[5]["date"], "2024-11-30");
  EXPECT_EQ(days[5]["count"], 0);
  EXPECT_EQ(days[7]["count"], 2);
  EXPECT_EQ(days[36]["date"], "2024-12-31");
  EXPECT_EQ(days[36]["count"], 1);
  std::vector<std::string> keys;
  for (const auto& [k, v] : cal.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "log_dir", "month", "year", "month_num",
                                            "prev_month", "next_month", "summary_count",
                                            "covered_day_count", "days"}));
}

TEST_F(LogViewsTest, CalendarFallsBackToThisMonthAndShowsZerosWhenTheCloudFails) {
  api();
  struct Case {
    const char* month;
    const char* shown;
  } cases[] = {
      {"", "2025-03"}, {"2024-13", "2025-03"}, {"2024-3", "2024-03"}, {"2025-1", "2025-01"}};
  for (const auto& c : cases) {
    script_json("/api/get_logs.php", 500, {{"success", false}, {"message", "坏了"}});
    const Json cal = call("get_log_calendar", Json::array({c.month}));
    EXPECT_EQ(cal["month"], c.shown) << c.month;
    EXPECT_EQ(cal["summary_count"], 0);
    EXPECT_EQ(cal["covered_day_count"], 0);
    for (const auto& cell : cal["days"]) EXPECT_EQ(cell["count"], 0);
  }
  EXPECT_EQ(call("get_log_calendar", Json::array({"2025-1"}))["prev_month"], "2024-12");
  EXPECT_EQ(call("get_log_calendar")["month"], "2025-03");
}

TEST_F(LogViewsTest, DayTimelineIsNewestFirstInLocalTime) {
  api();
  script_logs({{{"id", 1}, {"recorded_at", "2024-05-01T10:00:00+08:00"}},
               {{"id", "x"}},
               {{"id", 2}, {"recorded_at", "2024-05-01T23:30:00Z"}},
               {{"id", 3}, {"recorded_at", "not a time"}}});
  const Json day = call("get_log_day", Json::array({"2024-05-01"}));
  EXPECT_EQ(query_of(0)[0], (std::pair<std::string, std::string>{"start_date", "2024-05-01"}));
  EXPECT_EQ(query_of(0)[1], (std::pair<std::string, std::string>{"end_date", "2024-05-01"}));
  EXPECT_EQ(day["title"], "2024-05-01 时间轴");
  EXPECT_EQ(day["count"], 4);
  EXPECT_EQ(day["prev_day"], "2024-04-30");
  EXPECT_EQ(day["next_day"], "2024-05-02");
  EXPECT_EQ(day["month"], "2024-05");
  const Json& e = day["entries"];
  EXPECT_EQ(e[0], (Json{{"id", "3"},
                        {"display_time", "not a time"},
                        {"time", "not a time"},
                        {"file_name", "log_3"}}));
  EXPECT_EQ(e[1], (Json{{"id", "2"},
                        {"display_time", "2024-05-02 07:30:00"},
                        {"time", "07:30:00"},
                        {"file_name", "log_2"}}));
  EXPECT_EQ(e[2]["time"], "10:00:00");
  EXPECT_EQ(e[3]["id"], "x");
  EXPECT_EQ(e[3]["time"], "");
}

TEST_F(LogViewsTest, DayTextThatDoesNotReadUsesTodayForTheNeighbours) {
  api();
  const Json day = call("get_log_day", Json::array({"abc"}));
  EXPECT_EQ(day["title"], "abc 时间轴");
  EXPECT_EQ(day["day"], "abc");
  EXPECT_EQ(day["prev_day"], "2025-03-14");
  EXPECT_EQ(day["next_day"], "2025-03-16");
  EXPECT_EQ(day["month"], "2025-03");
  EXPECT_EQ(query_of(0)[0].second, "abc");
}

// A listing of many pages, newest first, answered by the page asked for whatever order
// the requests come in.
TEST_F(LogViewsTest, LongListingsAreReadInOrderAndTheDetailStopsAtItsPage) {
  api();
  static constexpr long long kRecords = 2550;
  static constexpr long long kPages = (kRecords + 99) / 100;
  server_.set_handler([](const test::Request& req) {
    long long page = 1;
    for (const auto& [k, v] : req.query())
      if (k == "page") page = std::stoll(v);
    Json data = Json::array();
    for (long long i = (page - 1) * 100; i < std::min(page * 100, kRecords); ++i) {
      // Record i is i hours before 2025-03-31T23:00, so the listing spans some weeks.
      const long long hours = 31 * 24 - 1 - i;
      char at[64];
      std::snprintf(at, sizeof at, "2025-03-%02lldT%02lld:00:00", hours / 24 + 1, hours % 24);
      data.push_back(
          {{"id", 100000 - i}, {"recorded_at", hours >= 0 ? at : "2025-02-28T00:00:00"}});
    }
    return test::Response::json(200,
                                Json{{"success", true}, {"data", data}, {"pages", kPages}}.dump());
  });
  auto pages_asked = [&] {
    std::vector<long long> pages;
    for (const auto& req : requests())
      for (const auto& [k, v] : req.query())
        if (k == "page") pages.push_back(std::stoll(v));
    std::ranges::sort(pages);
    return pages;
  };

  // The first 1000 records in listing order: every hour of March, then 256 of 02-28.
  const Json cal = call("get_log_calendar", Json::array({"2025-03"}));
  EXPECT_EQ(cal["summary_count"], 1000);
  EXPECT_EQ(cal["covered_day_count"], 32);
  const Json& days = cal["days"];  // from Monday 02-24
  EXPECT_EQ(days[4]["count"], 0);
  EXPECT_EQ(days[5]["count"], 24);
  EXPECT_EQ(days[35]["date"], "2025-03-31");
  EXPECT_EQ(days[35]["count"], 24);
  EXPECT_EQ(pages_asked(), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  clear_requests();
  const Json entry = call("get_log_entry", Json::array({std::to_string(100000 - 250)}));
  EXPECT_EQ(entry["id"], std::to_string(100000 - 250));
  const auto asked = pages_asked();
  EXPECT_EQ(asked.front(), 1);
  EXPECT_LE(asked.back(), 3 + 4);  // page 3 holds it; a few pages at most were read ahead
  EXPECT_LT(asked.size(), 8u);

  clear_requests();
  EXPECT_EQ(call("get_log_entry", Json::array({"1"}))["api_error"], "日志不存在");
  EXPECT_EQ(pages_asked().size(), static_cast<std::size_t>(kPages));
}

TEST_F(LogViewsTest, EntryLookups) {
  api();
  std::filesystem::create_directories(paths_.LOG_DIR);
  write_file(paths_.LOG_DIR / "activity_20250301_140509.json",
             Json{{"recorded_at", "2025-03-01T06:05:09.123Z"},
                  {"analysis", "# 标题"},
                  {"model", "m1"},
                  {"manual_capture", true},
                  {"screenshot", "data:image/png;base64," + std::string(3000, 'A')}}
                 .dump());

  // 007 finds the cloud record 7 after listing every page.
  script_logs({{{"id", 6}}}, 2);
  script_logs({{{"id", 7},
                {"recorded_at", "2024-05-01T23:30:00Z"},
                {"analysis", ""},
                {"manual_capture", 0},
                {"note", nullptr}}},
              2);
  const Json cloud = call("get_log_entry", Json::array({"007"}));
  EXPECT_EQ(cloud, (Json{{"id", "7"},
                         {"display_time", "2024-05-02 07:30:00"},
                         {"file_name", "cloud_log_7"},
                         {"model", "无"},
                         {"trigger", "未知"},
                         {"manual_capture", "否"},
                         {"api_error", ""},
                         {"analysis_html", "<p>（无分析内容）</p>"},
                         {"raw_json", dump_pretty(Json{{"id", 7},
                                                       {"recorded_at", "2024-05-01T23:30:00Z"},
                                                       {"analysis", ""},
                                                       {"manual_capture", 0}})}}));
  EXPECT_EQ(requests().size(), 2u);

  clear_requests();
  const Json not_found = {{"analysis_html", "<p>没有找到这条日志。</p>"},
                          {"raw_json", ""},
                          {"api_error", "日志不存在"}};
  EXPECT_EQ(call("get_log_entry", Json::array({"0"})), not_found);
  EXPECT_TRUE(requests().empty());  // 0 skips the cloud
  EXPECT_EQ(call("get_log_entry", Json::array({"../secret"})), not_found);
  EXPECT_EQ(call("get_log_entry", Json::array({"activity_missing"})), not_found);
  EXPECT_EQ(call("get_log_entry", Json::array({"8"})), not_found);  // cloud has no 8

  const Json local = call("get_log_entry", Json::array({"activity_20250301_140509"}));
  EXPECT_EQ(local["id"], "activity_20250301_140509");
  EXPECT_EQ(local["display_time"], "2025-03-01 14:05:09");
  EXPECT_EQ(local["file_name"], "activity_20250301_140509.json");
  EXPECT_EQ(local["model"], "m1");
  EXPECT_EQ(local["trigger"], "未知");
  EXPECT_EQ(local["manual_capture"], "是");
  EXPECT_EQ(local["analysis_html"], "<h2>标题</h2>");
  const std::string raw = local["raw_json"];
  EXPECT_NE(raw.find("<已折叠 3000 个 base64 字符"), std::string::npos);
  EXPECT_EQ(raw.find(std::string(100, 'A')), std::string::npos);
}

}  // namespace
}  // namespace qa
