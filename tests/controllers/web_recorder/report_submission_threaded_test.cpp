// Reports submitted to the real engine, against both stand-ins.

#include <gtest/gtest.h>

#include "support/engine_standins.h"
#include "support/environment.h"

namespace qa {
namespace {

using test::eventually;
using test::RealEngine;
using test::Standins;

class ReportSubmission : public ::testing::Test {
 protected:
  void SetUp() override {
    test::set_time_zone("UTC-8");
    test::StandinOptions options{test::bound_device_seed("test-ark-key"), "test-ark-key", ""};
    standins_ = std::make_unique<Standins>(options);
    standins_->export_environment();
    engine_ = std::make_unique<RealEngine>(standins_->cloud_base(), standins_->ark_endpoint(),
                                           test::fake_main_screen());
  }
  void TearDown() override { engine_.reset(); }

  CloudAPI& cloud() { return *engine_->foundation.cloud_api; }
  Json stored(const std::string& id) { return cloud().get_report(id)["report"]; }

  std::unique_ptr<Standins> standins_;
  std::unique_ptr<RealEngine> engine_;
};

TEST_F(ReportSubmission, ReachesCompletedWithTheRecordersKey) {
  for (int i = 0; i < 3; ++i) {
    Json r = {{"recorded_at", "2025-03-01T1" + std::to_string(i) + ":00:00.000+08:00"},
              {"analysis", "在写代码 " + std::to_string(i)},
              {"api_http_status", 200}};
    ASSERT_EQ(cloud().save_log(r)["success"], true);
  }
  auto& app = engine_->app();
  app.start_background();
  // The key comes with the cloud settings; nothing else holds one here.
  ASSERT_TRUE(eventually([&] { return app.config_status()["loaded"] == true; }));
  ASSERT_EQ(app.ark_api_key(), "test-ark-key");

  const std::string title = "日报 2025-03-01 ~ 2025-03-01";
  const std::string id = app.submit_report_task("2025-03-01", "2025-03-01", "daily").report_id;
  EXPECT_TRUE(engine_->has("报告任务已创建：" + title));
  EXPECT_FALSE(stored(id).is_null());  // listed at once
  ASSERT_TRUE(eventually([&] {
    return engine_->has(title + " 生成完成") || engine_->count_prefix(title + " 生成失败") > 0;
  }));
  ASSERT_TRUE(engine_->has(title + " 生成完成")) << dump_line(engine_->status());
  EXPECT_TRUE(engine_->has("开始生成「" + title + "」"));

  // The line comes just before the last save.
  Json report;
  ASSERT_TRUE(eventually([&] {
    report = stored(id);
    return report["status"] == "completed";
  })) << report.dump();
  EXPECT_EQ(report["report_type"], "daily");
  EXPECT_EQ(report["logs_count"], 3);
  EXPECT_EQ(report["api_http_status"], 200);
  EXPECT_EQ(report["model"], "doubao-seed-2-0-pro-260215");
  EXPECT_EQ(report["device_id"], test::kDeviceId);
  EXPECT_EQ(report["content"].get<std::string>().rfind(
                "# 张三工作总结日报（2025-03-01 ~ 2025-03-01）\n\n", 0),
            0u)
      << report["content"];

  // The assembled engine also runs the work-summary check at start.
  EXPECT_TRUE(eventually(
      [&] { return engine_->has("工作概览：检测到当日无总结或已超时，立即执行一次..."); }));
}

TEST_F(ReportSubmission, FailsWithoutRecordsAndWhenTheEngineIsStopping) {
  auto& app = engine_->app();
  const std::string empty = app.submit_report_task("2025-02-03", "2025-02-09", "weekly").report_id;
  ASSERT_TRUE(eventually([&] { return stored(empty)["status"] == "failed"; }));
  EXPECT_EQ(stored(empty)["error"], "未找到该时间段的日志记录");
  // Here the save comes just before the line.
  EXPECT_TRUE(eventually([&] { return engine_->has("生成失败：未找到该时间段的日志记录"); }));

  app.shutdown();
  const std::string late = app.submit_report_task("2025-03-01", "2025-03-31", "monthly").report_id;
  const Json report = stored(late);
  EXPECT_EQ(report["status"], "failed");
  EXPECT_EQ(report["error"], REPORT_NOT_RUN_ERROR);
  EXPECT_FALSE(report["completed_at"].is_null());
  EXPECT_TRUE(
      engine_->has(std::string("月报 2025-03-01 ~ 2025-03-31 生成失败：") + REPORT_NOT_RUN_ERROR));
}

}  // namespace
}  // namespace qa
