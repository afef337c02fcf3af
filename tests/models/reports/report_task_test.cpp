#include "models/reports/report_task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "models/reports/report_job.h"
#include "models/reports/scripted_report_cloud.h"
#include "support/environment.h"

namespace qa {
namespace {

class ReportTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::set_time_zone("UTC-8");
    clock.set(*from_local(2025, 3, 1, 14, 5, 9, 123));
  }
  FakeClock clock;
};

TEST_F(ReportTaskTest, IdentifiersAreTimedAndRandom) {
  const std::string a = generate_report_id(clock);
  const std::string b = generate_report_id(clock);
  ASSERT_EQ(a.size(), 30u);
  EXPECT_TRUE(a.starts_with("report_20250301140509_")) << a;
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 22), std::string::npos) << a;
  EXPECT_NE(a, b);
}

TEST_F(ReportTaskTest, LabelsAndTitle) {
  EXPECT_EQ(report_type_label("daily"), "日报");
  EXPECT_EQ(report_type_label("weekly"), "周报");
  EXPECT_EQ(report_type_label("monthly"), "月报");
  EXPECT_EQ(report_type_label("yearly"), "报告");
  EXPECT_EQ(report_title("daily", "2025-03-01", "2025-03-01"), "日报 2025-03-01 ~ 2025-03-01");
}

TEST_F(ReportTaskTest, NewTaskAndMapForms) {
  ReportTask t = new_report_task("2025-03-01", "2025-03-07", "weekly", "dev1", clock);
  EXPECT_EQ(t.status, "pending");
  EXPECT_EQ(t.title, "周报 2025-03-01 ~ 2025-03-07");
  EXPECT_EQ(t.created_at, "2025-03-01T14:05:09.123+08:00");

  const Json d = t.to_dict();
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "status", "report_type", "title", "start_date", "end_date",
                      "created_at", "completed_at", "content", "error", "logs_count", "token_used",
                      "system_prompt", "model", "api_http_status", "raw_response", "device_id"}));
  EXPECT_TRUE(d["content"].is_null());
  EXPECT_TRUE(d["api_http_status"].is_null());
  EXPECT_EQ(d["model"], "doubao-seed-2-0-pro-260215");

  const Json stored = report_stored_form(t);
  EXPECT_FALSE(stored.contains("id"));
  EXPECT_EQ(stored.back(), t.id);
  EXPECT_EQ(std::prev(stored.end()).key(), "report_id");

  t.content = "# x";
  t.api_http_status = 200;
  t.token_used = 7;
  EXPECT_EQ(ReportTask::from_dict(t.to_dict()).to_dict(), t.to_dict());
}

TEST_F(ReportTaskTest, FromDictDefaults) {
  const ReportTask t = ReportTask::from_dict(Json::object());
  EXPECT_EQ(t.status, "pending");
  EXPECT_EQ(t.report_type, "daily");
  EXPECT_EQ(t.model, "doubao-seed-2-0-pro-260215");
  EXPECT_EQ(t.id, "");
  EXPECT_EQ(t.logs_count, 0);
  EXPECT_FALSE(t.completed_at || t.content || t.error || t.system_prompt || t.api_http_status ||
               t.raw_response);
  // The service's record names the identifier as it was stored.
  EXPECT_EQ(ReportTask::from_dict(Json{{"report_id", "report_1"}}).id, "report_1");
}

// Numbers that come back from the service as text are the numbers; what is no number
// gives the default.
TEST_F(ReportTaskTest, FromDictTakesNumbersGivenAsText) {
  struct Case {
    Json given;
    long long logs_count;
    std::optional<long long> api_http_status;
  };
  const Case cases[] = {
      {"7", 7, 7},
      {7, 7, 7},
      {" 200 ", 200, 200},
      {"seven", 0, std::nullopt},
      {"", 0, std::nullopt},
      {nullptr, 0, std::nullopt},
      {Json::array({7}), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.dump());
    const ReportTask t = ReportTask::from_dict(
        Json{{"logs_count", c.given}, {"token_used", c.given}, {"api_http_status", c.given}});
    EXPECT_EQ(t.logs_count, c.logs_count);
    EXPECT_EQ(t.token_used, c.logs_count);
    EXPECT_EQ(t.api_http_status, c.api_http_status);
  }
}

TEST_F(ReportTaskTest, StorageOperations) {
  test::ScriptedReportCloud cloud;
  CloudAPI& api = cloud.api();
  EXPECT_FALSE(get_report_by_id(api, "report_x"));
  cloud.report_reply = Json{{"success", true}, {"report", nullptr}};
  EXPECT_FALSE(get_report_by_id(api, "report_x"));
  cloud.report_reply =
      Json{{"success", true}, {"report", {{"id", "report_x"}, {"status", "completed"}}}};
  auto t = get_report_by_id(api, "report_x");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->status, "completed");

  EXPECT_FALSE(delete_report(api, "report_x"));
  cloud.delete_reply = Json{{"success", 1}};
  EXPECT_TRUE(delete_report(api, "report_x"));

  cloud.fail_saves = true;
  EXPECT_NO_THROW(save_report(api, *t));
  ASSERT_EQ(cloud.saved.size(), 1u);
  EXPECT_EQ(cloud.saved[0]["report_id"], "report_x");
}

}  // namespace
}  // namespace qa
