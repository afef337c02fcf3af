// The report job end to end: the program's cloud client against the cloud stand-in and
// the Ark client against the Ark stand-in, over HTTPS on loopback.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "backend/runtime/cloud_api.h"
#include "backend/runtime/identity.h"
#include "core/files.h"
#include "models/reports/report_job.h"
#include "support/environment.h"
#include "support/standin_process.h"
#include "support/time_scale.h"

namespace qa::test {
namespace {

const std::string kPhone = "13800000000";

class ReportJobStandins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StandinOptions options;
    options.seed = Json::parse(R"({"users": [{"phone": "13800000000", "name": "张三"}]})");
    standins_ = new Standins(options);
    standins_->export_environment();
  }
  static void TearDownTestSuite() {
    delete standins_;
    standins_ = nullptr;
  }

  void SetUp() override {
    test::set_time_zone("UTC-8");
    paths_.DATA_DIR = dir_.path();
    paths_.LEGACY_DATA_DIR = dir_.path() / "legacy";
    paths_.USER_CONFIG_FILE = dir_.path() / "user_config.json";
    paths_.DEVICE_ID_FILE = dir_.path() / ".device_id";
    paths_.DEVICE_SEED_FILE = dir_.path() / ".device_seed";
    write_file(paths_.DEVICE_ID_FILE, "44444444444444444444444444444444");
    write_file(paths_.USER_CONFIG_FILE,
               Json{{"phone", kPhone}, {"name", "张三"}, {"department", "研发部"}}.dump());
    api_ = std::make_unique<CloudAPI>(standins_->cloud_base(), paths_,
                                      MachineFacts{"4d:5e:01", "host-report", "Linux"},
                                      PlatformKind::other);
    ASSERT_EQ(api_->bind_device("报告电脑")["success"], true);
  }

  // The service outlives each test: every test keeps to a day of its own.
  void save_records(int n, const std::string& date) {
    for (int i = 0; i < n; ++i) {
      char clock[32];
      std::snprintf(clock, sizeof clock, "T09:%02d:00.000+08:00", i);
      const std::string number = std::to_string(i);
      Json record = {{"recorded_at", date + clock},
                     {"prompt", "p"},
                     {"model", "doubao-seed-2-0-mini-260215"},
                     {"api_http_status", 200},
                     {"analysis", "在编辑器里写代码 " + number},
                     {"api_error", nullptr},
                     {"raw_response", nullptr}};
      ASSERT_EQ(api_->save_log(record)["success"], true);
    }
  }

  // Runs one job; fault, when given, is played by the Ark stand-in for this request.
  ReportTask run(const std::string& start, const std::string& end, const std::string& key,
                 const std::string& fault = "") {
    ArkClientConfig ark;
    ark.endpoint = standins_->ark_endpoint();
    ark.timeout = test::scaled(std::chrono::seconds(20));
    ark.stored_api_key = [] { return std::string(); };
    ark.post = [fault](const std::string& url, const std::string& body,
                       std::vector<std::string> headers, Timeout timeout) {
      if (!fault.empty()) headers.push_back("X-Standin-Fault: " + fault);
      return http_post_once(url, body, headers, timeout);
    };
    ReportJobContext ctx{*api_, ark, SystemClock::instance(), [] { return std::string(); },
                         [this] { return load_user_config(paths_.USER_CONFIG_FILE); }};
    ReportTask task =
        new_report_task(start, end, "daily", api_->device_id(), SystemClock::instance());
    save_report(*api_, task);
    generate_report_task(
        task, [this](const std::string& s) { lines_.push_back(s); }, key, ctx);
    return task;
  }

  static Standins* standins_;
  TempDir dir_;
  Paths paths_;
  std::unique_ptr<CloudAPI> api_;
  std::vector<std::string> lines_;
};
Standins* ReportJobStandins::standins_ = nullptr;

TEST_F(ReportJobStandins, CompletesAndIsStoredInTheService) {
  save_records(3, "2025-03-01");
  ASSERT_EQ(api_->save_idle_stats("2025-03-01", 5400, 3, Json::array())["success"], true);
  const ReportTask task = run("2025-03-01", "2025-03-01", standins_->ark_api_key());

  ASSERT_EQ(task.status, "completed") << task.error.value_or("");
  EXPECT_EQ(task.logs_count, 3);
  EXPECT_GT(task.token_used, 0);
  EXPECT_EQ(task.api_http_status, 200);
  ASSERT_TRUE(task.content);
  EXPECT_TRUE(task.content->starts_with(
      "# 张三工作总结日报（2025-03-01 ~ 2025-03-01）\n**部门**：研发部\n\n"))
      << *task.content;

  auto stored = get_report_by_id(*api_, task.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "completed");
  EXPECT_EQ(stored->content, task.content);
  EXPECT_EQ(stored->token_used, task.token_used);
  EXPECT_EQ(lines_.back(), "日报 2025-03-01 ~ 2025-03-01 生成完成");
  EXPECT_TRUE(delete_report(*api_, task.id));
  EXPECT_FALSE(get_report_by_id(*api_, task.id));
}

TEST_F(ReportJobStandins, FailedPathsAreStoredWithTheirReason) {
  save_records(2, "2025-03-02");
  struct Case {
    std::string start, key, fault, error;
    std::optional<long long> status;
  };
  const Case cases[] = {
      {"2024-01-01", standins_->ark_api_key(), "", "未找到该时间段的日志记录", std::nullopt},
      {"2025-03-02", "", "", ARK_NO_KEY_ERROR, 0},
      {"2025-03-02", standins_->ark_api_key(), "reasoning-only", "响应中未解析到文本", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ReportTask task = run(c.start, c.start, c.key, c.fault);
    EXPECT_EQ(task.status, "failed");
    EXPECT_EQ(task.error, c.error);
    EXPECT_EQ(task.api_http_status, c.status);
    auto stored = get_report_by_id(*api_, task.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, "failed");
    EXPECT_EQ(stored->error, c.error);
  }

  const ReportTask limited = run("2025-03-02", "2025-03-02", standins_->ark_api_key(), "429");
  EXPECT_EQ(limited.status, "failed");
  EXPECT_EQ(limited.api_http_status, 429);
  ASSERT_TRUE(limited.error);
  EXPECT_FALSE(limited.error->empty());
  ASSERT_TRUE(limited.raw_response);
  EXPECT_NE(limited.raw_response->find("\"error\": {"), std::string::npos);
}

}  // namespace
}  // namespace qa::test
