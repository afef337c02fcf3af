#include "api/desktop_api/day_timeline.h"
#include "api/desktop_api/day_record_cache.h"

#include <gtest/gtest.h>

#include "support/api_fixture.h"
#include "support/environment.h"

namespace qa {
namespace {

TEST(FirstSentenceTest, OneLineOfWhatTheRecordSays) {
  struct Case {
    const char* description;
    const char* preview;
  } cases[] = {
      {"用户正在编辑预算评审表格。随后切换到浏览器。", "用户正在编辑预算评审表格。"},
      {"## 当前活动\n\n- **编写** `main.cpp` 的测试！其余略", "编写 main.cpp 的测试！"},
      {"1. Reviewing the budget. Then mail.", "Reviewing the budget."},
      {"Upgrading to v1.2 now", "Upgrading to v1.2 now"},
      {"  \n\n", ""},
      {"# 只有标题", "只有标题"},
      {"[跳过] screenshot_error\n截图失败", "[跳过] screenshot_error"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_sentence(c.description), c.preview) << c.description;
  EXPECT_EQ(first_sentence("一二三四五六", 4), "一二三…");
}

class DayTimelineTest : public ::testing::Test {
 protected:
  DayTimelineTest() { test::set_time_zone("UTC-8"); }
  const Date day{2025, 3, 15};
  long long at(int h, int m) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               from_local(2025, 3, 15, h, m)->time_since_epoch())
        .count();
  }
};

TEST_F(DayTimelineTest, PreviewNamesTheTriggerMonitorsAndOutcome) {
  const Json ok = record_preview(
      {{"id", 7},
       {"recorded_at", "2025-03-15T01:30:00Z"},
       {"analysis", "在写周报。然后开会。"},
       {"capture_trigger", "schedule"},
       {"manual_capture", 0},
       {"screenshot_metadata", {{{"display_name", "DP-1"}}, {{"display_name", "HDMI-1"}}}}},
      day);
  EXPECT_EQ(ok, (Json{{"id", "7"},
                      {"recorded_at", "2025-03-15T01:30:00Z"},
                      {"time", "09:30:00"},
                      {"second_of_day", 9 * 3600 + 1800},
                      {"preview", "在写周报。"},
                      {"trigger", "schedule"},
                      {"manual", false},
                      {"monitors", {"DP-1", "HDMI-1"}},
                      {"status", "ok"},
                      {"error", ""}}));
  const Json skipped = record_preview({{"id", 8},
                                       {"recorded_at", "2025-03-15T10:00:00+08:00"},
                                       {"analysis", nullptr},
                                       {"api_error", "没有可用的显示器"},
                                       {"llm_skipped", 1},
                                       {"llm_skip_reason", "no_monitor_selected"}},
                                      day);
  EXPECT_EQ(skipped["status"], "skipped");
  EXPECT_EQ(skipped["preview"], "[跳过] no_monitor_selected");
  EXPECT_EQ(skipped["error"], "没有可用的显示器");
  const Json failed = record_preview(
      {{"id", 9}, {"recorded_at", "2025-03-15T10:00:00+08:00"}, {"api_error", "HTTP 500"}}, day);
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["preview"], "[错误] HTTP 500");
  // A record stored with another offset that falls on the neighbouring local day sits
  // at the day's edge, and one without a time has no place on the axis.
  EXPECT_EQ(record_preview({{"recorded_at", "2025-03-15T23:30:00+08:00"}},
                           Date{2025, 3, 14})["second_of_day"],
            24 * 3600 - 1);
  EXPECT_EQ(record_preview({{"recorded_at", "later"}}, day)["second_of_day"], nullptr);
}

TEST_F(DayTimelineTest, DayNumbersCountActiveTimeBetweenFirstAndLastLessIdleInside) {
  const Json records = {
      {{"id", 3}, {"recorded_at", "2025-03-15T12:00:00+08:00"}, {"analysis", "丙"}},
      {{"id", 1}, {"recorded_at", "2025-03-15T09:00:00+08:00"}, {"analysis", "甲"}},
      {{"id", 2}, {"recorded_at", "2025-03-15T10:00:00+08:00"}, {"api_error", "超时"}}};
  // One session inside the working stretch, one after it; the day's total is the
  // statistics' own figure.
  const Json idle = {{"success", true},
                     {"data",
                      {{"total_idle_seconds", 5400},
                       {"records",
                        {{{"sessions_json",
                           {{{"start", at(10, 30)}, {"end", at(11, 0)}, {"duration", 1800}},
                            {{"start", at(13, 0)}, {"end", at(14, 0)}, {"duration", 3600}}}}}}}}}};
  const Json p = day_timeline_payload("2025-03-15", day, records, idle);
  EXPECT_EQ(p["success"], true);
  EXPECT_EQ(p["prev_day"], "2025-03-14");
  EXPECT_EQ(p["next_day"], "2025-03-16");
  EXPECT_EQ(p["entries"][0]["id"], "1");
  EXPECT_EQ(p["entries"][2]["id"], "3");
  EXPECT_EQ(p["numbers"], (Json{{"record_count", 3},
                                {"failed_count", 1},
                                {"skipped_count", 0},
                                {"first_activity", "09:00:00"},
                                {"last_activity", "12:00:00"},
                                {"idle_seconds", 5400},
                                {"idle_sessions", 2},
                                {"active_seconds", 3 * 3600 - 1800}}));
  EXPECT_EQ(p["idle_spans"][0], (Json{{"start_second", 10 * 3600 + 1800},
                                      {"end_second", 11 * 3600},
                                      {"start", "10:30:00"},
                                      {"end", "11:00:00"},
                                      {"duration", 1800}}));
  EXPECT_EQ(p["idle_error"], nullptr);

  const Json failed_idle = day_timeline_payload(
      "2025-03-15", day, records, {{"success", false}, {"message", "请求失败: timeout"}});
  EXPECT_EQ(failed_idle["idle_error"], "请求失败: timeout");
  EXPECT_EQ(failed_idle["numbers"]["active_seconds"], 3 * 3600);
  EXPECT_EQ(
      day_timeline_payload("2025-03-15", day, Json::array(), idle)["numbers"]["active_seconds"],
      nullptr);
}

TEST_F(DayTimelineTest, SearchFindsTheQueryInAnyCaseNewestFirstWithASnippet) {
  const std::string long_lead(60, 'x');
  const Json records = {
      {{"id", 1}, {"recorded_at", "2025-03-15T09:00:00+08:00"}, {"analysis", "整理 Budget 评审"}},
      {{"id", 2}, {"recorded_at", "2025-03-15T11:00:00+08:00"}, {"analysis", "写代码"}},
      {{"id", 3},
       {"recorded_at", "2025-03-15T15:00:00+08:00"},
       {"analysis", long_lead + " budget review\n第二行"}},
      {{"id", 4}, {"recorded_at", "2025-03-15T16:00:00+08:00"}, {"api_error", "budget 接口超时"}}};
  const LogSearch search{"BUDGET", day, day};
  const Json hits = search_day(records, search, day);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0]["id"], "4");
  EXPECT_EQ(hits[0]["snippet"], "[错误] budget 接口超时");
  EXPECT_EQ(hits[1]["id"], "3");
  EXPECT_EQ(hits[1]["time"], "15:00:00");
  EXPECT_EQ(hits[1]["snippet"], "…" + std::string(23, 'x') + " budget review 第二行");
  EXPECT_EQ(hits[2]["snippet"], "整理 Budget 评审");
  EXPECT_EQ(search_days({"q", Date{2024, 12, 30}, Date{2025, 1, 1}}),
            (std::vector<Date>{{2025, 1, 1}, {2024, 12, 31}, {2024, 12, 30}}));
}

class DayOpsTest : public test::ApiFixture {
 protected:
  DayOpsTest() {
    test::set_time_zone("UTC-8");
    clock_.set(*from_local(2025, 3, 15, 10));
    DesktopApiOptions options = fast_options();
    options.clock = &clock_;
    make_api(test::TEST_PHONE, options);
  }
  void script_logs(const Json& data, int pages = 1) {
    script_json("/api/get_logs.php", 200, {{"success", true}, {"data", data}, {"pages", pages}});
  }
  std::size_t listing_calls() {
    std::size_t n = 0;
    for (const auto& r : requests()) n += r.path == "/api/get_logs.php";
    return n;
  }
  FakeClock clock_;
};

TEST_F(DayOpsTest, DayTimelineReadsEveryPageAndTheIdleStatistics) {
  script_logs({{{"id", 1}, {"recorded_at", "2025-03-15T09:00:00+08:00"}, {"analysis", "甲。"}}}, 2);
  script_logs({{{"id", 2}, {"recorded_at", "2025-03-15T08:00:00+08:00"}, {"analysis", "乙。"}}}, 2);
  script_json("/api/get_idle_stats.php", 200,
              {{"success", true}, {"data", {{"total_idle_seconds", 60}}}});
  const Json p = call("get_log_day_timeline", Json::array({"2025-03-15"}));
  ASSERT_EQ(p["success"], true) << p.dump();
  EXPECT_EQ(p["entries"][0]["preview"], "乙。");
  EXPECT_EQ(p["numbers"]["idle_seconds"], 60);
  const auto first = requests().at(0).query();
  EXPECT_EQ(first[2], (std::pair<std::string, std::string>{"limit", "1000"}));
  EXPECT_EQ(listing_calls(), 2u);
  const auto idle_query = requests().at(2).query();
  EXPECT_EQ(idle_query.back(),
            (std::pair<std::string, std::string>{"device_id", test::TEST_DEVICE}));
}

TEST_F(DayOpsTest, AFailedListingIsAFailureNotAnEmptyDay) {
  script_json("/api/get_logs.php", 500, {{"success", false}, {"message", "数据库不可用"}});
  EXPECT_EQ(call("get_log_day_timeline", Json::array({"2025-03-15"})),
            (Json{{"success", false}, {"message", "读取云端记录失败：数据库不可用"}}));
  EXPECT_EQ(call("get_log_day_timeline", Json::array({"15.3.2025"}))["message"],
            "日期格式应为 YYYY-MM-DD");
  script_json("/api/get_logs.php", 500, {{"success", false}, {"message", "数据库不可用"}});
  EXPECT_EQ(call("search_logs", Json::array({{{"query", "周报"},
                                              {"start_date", "2025-03-15"},
                                              {"end_date", "2025-03-15"}}}))["message"],
            "读取云端记录失败：数据库不可用");
}

TEST_F(DayOpsTest, SearchChecksItsRangeAndDefaultsToTheLastThirtyDays) {
  struct Case {
    Json payload;
    const char* message;
  } refused[] = {
      {{{"query", "  "}}, "请输入要搜索的内容"},
      {{{"query", "a"}, {"start_date", "2025-03-16"}, {"end_date", "2025-03-15"}},
       "开始日期不能晚于结束日期"},
      {{{"query", "a"}, {"start_date", "2024-01-01"}}, "搜索范围最长一年，请缩短日期范围"},
      {{{"query", "a"}, {"end_date", "soon"}}, "日期格式应为 YYYY-MM-DD"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(call("search_logs", Json::array({c.payload}))["message"], c.message) << c.payload;
  EXPECT_EQ(listing_calls(), 0u);

  const Json all = call("search_logs", Json::array({{{"query", "周报"}}}));
  EXPECT_EQ(all["start_date"], "2025-02-14");
  EXPECT_EQ(all["end_date"], "2025-03-15");
  EXPECT_EQ(all["total"], 0);
  // Today and yesterday are listed; an older day is counted first, then listed.
  EXPECT_EQ(listing_calls(), 2u + 28u * 2u);
}

TEST_F(DayOpsTest, SearchGroupsHitsByDay) {
  script_logs({{{"id", 5}, {"recorded_at", "2025-03-15T09:00:00+08:00"}, {"analysis", "写周报"}},
               {{"id", 6}, {"recorded_at", "2025-03-15T09:30:00+08:00"}, {"analysis", "开会"}}});
  const Json r = call(
      "search_logs",
      Json::array({{{"query", "周报"}, {"start_date", "2025-03-15"}, {"end_date", "2025-03-15"}}}));
  EXPECT_EQ(r["total"], 1);
  EXPECT_EQ(r["truncated"], false);
  EXPECT_EQ(r["days"], (Json{{{"day", "2025-03-15"},
                              {"count", 1},
                              {"hits",
                               {{{"id", "5"},
                                 {"time", "09:00:00"},
                                 {"second_of_day", 9 * 3600},
                                 {"snippet", "写周报"}}}}}}));
}

TEST_F(DayOpsTest, WeekNumbersCountFromMondayWithOneListingCall) {
  // 2025-03-15 is a Saturday.
  script_logs({{{"id", 1}}}, 42);
  script_json(
      "/api/get_idle_stats.php", 200,
      {{"success", true}, {"data", {{"total_idle_seconds", 600}, {"total_idle_sessions", 2}}}});
  EXPECT_EQ(call("get_week_numbers", Json::array({""})), (Json{{"success", true},
                                                               {"start_date", "2025-03-10"},
                                                               {"end_date", "2025-03-15"},
                                                               {"record_count", 42},
                                                               {"idle_seconds", 600},
                                                               {"idle_sessions", 2}}));
  const auto q = requests().at(0).query();
  EXPECT_EQ(q[2], (std::pair<std::string, std::string>{"limit", "1"}));
  script_json("/api/get_logs.php", 200, {{"success", true}, {"data", Json::array()}, {"pages", 1}});
  script_json("/api/get_idle_stats.php", 500, {{"success", false}, {"message", "x"}});
  const Json empty = call("get_week_numbers", Json::array({"2025-03-10"}));
  EXPECT_EQ(empty["record_count"], 0);
  EXPECT_EQ(empty["idle_seconds"], nullptr);
  script_json("/api/get_logs.php", 500, {{"success", false}, {"message", "坏了"}});
  EXPECT_EQ(call("get_week_numbers")["message"], "读取云端记录失败：坏了");
}

TEST_F(DayOpsTest, APastDayIsListedAgainOnlyWhenItsCountChanged) {
  const Json a = {{"id", 1}, {"recorded_at", "2025-03-10T09:00:00+08:00"}, {"analysis", "写周报"}};
  const Json b = {{"id", 2}, {"recorded_at", "2025-03-10T10:00:00+08:00"}, {"analysis", "改周报"}};
  const Json c = {{"id", 3}, {"recorded_at", "2025-03-10T11:00:00+08:00"}, {"analysis", "发周报"}};
  const Json query =
      Json::array({{{"query", "周报"}, {"start_date", "2025-03-10"}, {"end_date", "2025-03-10"}}});
  script_logs(Json::array({a}), 2);  // the count: one record a page, two pages
  script_logs({a, b});
  EXPECT_EQ(call("search_logs", query)["total"], 2);
  EXPECT_EQ(listing_calls(), 2u);

  script_logs(Json::array({a}), 2);
  EXPECT_EQ(call("search_logs", query)["total"], 2);
  EXPECT_EQ(listing_calls(), 3u);  // counted, not listed

  script_logs(Json::array({a}), 3);  // a late upload
  script_logs({a, b, c});
  EXPECT_EQ(call("search_logs", query)["total"], 3);
  EXPECT_EQ(listing_calls(), 5u);
}

TEST(DayRecordCacheTest, KeepsWhatPreviewsReadAndDropsTheOldestDay) {
  DayRecordCache cache(2);
  const Json record = {{"id", 1},
                       {"recorded_at", "2025-03-10T09:00:00+08:00"},
                       {"prompt", "long prompt"},
                       {"raw_response", {{"usage", {{"total_tokens", 5}}}}},
                       {"analysis", "写周报"},
                       {"screenshot_metadata", {{{"display_name", "DP-1"}, {"width", 1920}}}}};
  cache.store("2025-03-10|p|d", 1, Json::array({record}));
  EXPECT_EQ(*cache.find("2025-03-10|p|d", 1),
            Json::array({{{"id", 1},
                          {"recorded_at", "2025-03-10T09:00:00+08:00"},
                          {"analysis", "写周报"},
                          {"screenshot_metadata", {{{"display_name", "DP-1"}}}}}}));
  EXPECT_EQ(cache.find("2025-03-10|p|d", 2), std::nullopt);
  cache.store("2025-03-12|p|d", 0, Json::array());
  cache.store("2025-03-11|p|d", 0, Json::array());
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find("2025-03-10|p|d", 1), std::nullopt);
  EXPECT_NE(cache.find("2025-03-12|p|d", 0), std::nullopt);
}

}  // namespace
}  // namespace qa
