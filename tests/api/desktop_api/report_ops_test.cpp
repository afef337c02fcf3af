#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace qa {
namespace {

class ReportOpsTest : public test::ApiFixture {};

TEST_F(ReportOpsTest, CreateReportChecksDatesTypeAndLogin) {
  make_api();
  const Json created = {{"success", true}, {"message", "报告生成任务已创建"}};
  struct Case {
    Json payload;
    Json want;
    const char* submitted;  // the stored task's dates and type
  } cases[] = {
      {{{"start_date", "2025-03-01"}},
       {{"success", false}, {"message", "请选择开始和结束日期"}},
       nullptr},
      {{{"start_date", "2025-03-01"}, {"end_date", "\u3000"}},
       {{"success", false}, {"message", "请选择开始和结束日期"}},
       nullptr},
      {{{"start_date", " "}, {"end_date", "2025-03-01"}},
       {{"success", false}, {"message", "请选择开始和结束日期"}},
       nullptr},
      {{{"start_date", "2025-03-01"}, {"end_date", "2025-03-07"}, {"report_type", "yearly"}},
       {{"success", false}, {"message", "报告类型无效"}},
       nullptr},
      {{{"start_date", "2025-03-01"}, {"end_date", "2025-03-07"}, {"report_type", " "}},
       {{"success", false}, {"message", "报告类型无效"}},
       nullptr},
      {{{"start_date", "2025-03-01"}, {"end_date", "2025-03-01"}, {"report_type", nullptr}},
       created,
       "2025-03-01 2025-03-01 daily"},
      {{{"start_date", " 2025-03-01 "}, {"end_date", "2025-03-01"}},
       created,
       "2025-03-01 2025-03-01 daily"},
      {{{"start_date", "b"}, {"end_date", "a"}, {"report_type", " weekly "}},
       created,
       "b a weekly"},
  };
  for (const auto& c : cases) {
    clear_requests();
    Json answer = call("create_report", Json::array({c.payload}));
    // The engine stores the new task as pending before it answers; its job's own saves
    // come later and are never pending.
    std::vector<Json> stored;
    for (const auto& r : requests_to("/api/save_report.php")) {
      const Json body = Json::parse(r.body);
      if (body["status"] == "pending") stored.push_back(body);
    }
    if (c.submitted) {
      ASSERT_EQ(stored.size(), 1u) << c.payload.dump();
      const Json& task = stored[0];
      EXPECT_EQ(answer.value("report_id", ""), task["report_id"]);
      answer.erase("report_id");
      EXPECT_EQ(task["start_date"].get<std::string>() + " " + task["end_date"].get<std::string>() +
                    " " + task["report_type"].get<std::string>(),
                c.submitted);
    } else {
      EXPECT_TRUE(stored.empty()) << c.payload.dump();
    }
    EXPECT_EQ(answer, c.want) << c.payload.dump();
  }
  // A task the service did not store is not reported as created. A new engine first: the
  // jobs of the tasks above save as they go and would take the scripted answer.
  make_api();
  script_json("/api/save_report.php", 200, {{"success", false}, {"message", "存储不可用"}});
  EXPECT_EQ(call("create_report", Json::array({{{"start_date", "a"}, {"end_date", "b"}}})),
            (Json{{"success", false}, {"message", "创建任务失败：存储不可用"}}));

  make_api(std::nullopt);
  EXPECT_EQ(call("create_report", Json::array({{{"start_date", "a"}, {"end_date", "b"}}})),
            (Json{{"success", false}, {"message", "请先登录"}}));
}

TEST_F(ReportOpsTest, ReportListFillsDefaultsAndPassesFailuresOn) {
  make_api();
  script_json("/api/get_reports.php", 200,
              {{"success", true}, {"data", Json::array({{{"report_id", "r1"}}})}, {"total", 1}});
  EXPECT_EQ(call("get_reports"), (Json{{"success", true},
                                       {"reports", Json::array({{{"report_id", "r1"}}})},
                                       {"total", 1},
                                       {"page", 1},
                                       {"limit", 50},
                                       {"pages", 1}}));
  EXPECT_EQ(only_request().query(),
            (std::vector<std::pair<std::string, std::string>>{
                {"user_phone", test::TEST_PHONE}, {"page", "1"}, {"limit", "50"}}));
  clear_requests();
  script_json("/api/get_reports.php", 500, {{"success", false}, {"message", "数据库错误"}});
  EXPECT_EQ(call("get_reports", Json::array({"2", 10.5})),
            (Json{{"success", false}, {"message", "数据库错误"}}));
  EXPECT_EQ(only_request().query()[1].second, "2");
  EXPECT_EQ(only_request().query()[2].second, "10");
  const Json bad = call("get_reports", Json::array({"x"}));
  EXPECT_EQ(bad["success"], false);
  EXPECT_TRUE(bad["message"].get<std::string>().starts_with("读取报告列表失败："));
}

TEST_F(ReportOpsTest, DetailAndDelete) {
  make_api();
  script_json("/api/get_report.php", 200, {{"success", false}, {"message", "not found"}});
  EXPECT_EQ(call("get_report_detail", Json::array({"r0"})),
            (Json{{"success", false}, {"message", "报告不存在"}}));
  script_json("/api/get_report.php", 200,
              {{"success", true},
               {"report", {{"id", "r1"}, {"status", "completed"}, {"content", "# 周报\n- 完成"}}}});
  const Json detail = call("get_report_detail", Json::array({"r1"}));
  EXPECT_EQ(detail["success"], true);
  EXPECT_EQ(detail["report"]["id"], "r1");
  EXPECT_EQ(detail["report"]["model"], "doubao-seed-2-0-pro-260215");
  EXPECT_EQ(detail["report"]["content_html"], "<h2>周报</h2>\n<ul>\n<li>完成</li>\n</ul>");
  script_json("/api/get_report.php", 200, {{"success", true}, {"report", {{"id", "r2"}}}});
  EXPECT_EQ(call("get_report_detail", Json::array({"r2"}))["report"]["content_html"],
            "<p>（无内容）</p>");

  script_json("/api/delete_report.php", 200, {{"success", true}});
  EXPECT_EQ(call("delete_report", Json::array({"r1"})),
            (Json{{"success", true}, {"message", "报告已删除"}}));
  script_json("/api/delete_report.php", 200, {{"success", false}});
  EXPECT_EQ(call("delete_report", Json::array({"r1"})),
            (Json{{"success", false}, {"message", "报告不存在"}}));
}

}  // namespace
}  // namespace qa
