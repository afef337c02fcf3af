#include <gtest/gtest.h>

#include "backend/runtime/constants.h"
#include "controllers/web_recorder/recorder_fakes.h"

namespace qa {
namespace {

using test::eventually;
using test::Harness;

TEST(ApplySettingsData, ConversionsClampsAndLabels) {
  const std::string long_prompt(20000, 'x');
  struct Case {
    const char* name;
    Json data;
    int interval;
    int idle;
    const char* line;  // nullptr: no status line
  };
  const Case cases[] = {
      {"interval as text", {{"interval_sec", "300"}}, 300, 10, "已同步云端统一配置：截图间隔"},
      {"interval below minimum", {{"interval_sec", 5}}, 10, 10, "已同步云端统一配置：截图间隔"},
      {"interval above maximum",
       {{"interval_sec", 100000}},
       86400,
       10,
       "已同步云端统一配置：截图间隔"},
      {"interval garbage", {{"interval_sec", "abc"}}, 120, 10, nullptr},
      {"interval null", {{"interval_sec", nullptr}}, 120, 10, nullptr},
      {"interval unchanged", {{"interval_sec", 120.7}}, 120, 10, nullptr},
      {"idle clamp", {{"mouse_idle_cycles", 0}}, 120, 1, "已同步云端统一配置：鼠标静止周期"},
      {"several",
       {{"ark_api_key", " k "},
        {"mouse_idle_cycles", true},
        {"interval_sec", 60},
        {"ark_model", "doubao-seed-2-0-pro-260215"},
        {"analysis_prompt", "新提示"}},
       60,
       1,
       "已同步云端统一配置：截图间隔、鼠标静止周期、提示词、模型、API Key"},
      {"unlisted model and blank texts",
       {{"ark_model", "gpt"}, {"analysis_prompt", " \u3000"}, {"ark_api_key", "  "}},
       120,
       10,
       nullptr},
  };
  for (const auto& c : cases) {
    Harness h;
    auto& sync = h.make_sync();
    sync.apply(c.data);
    auto s = sync.current();
    EXPECT_EQ(s.interval_sec, c.interval) << c.name;
    EXPECT_EQ(s.mouse_idle_cycles, c.idle) << c.name;
    if (c.line) {
      EXPECT_EQ(h.all_status().at(0), c.line) << c.name;
      EXPECT_TRUE(eventually([&] { return h.cloud.reports() == 1; })) << c.name;
    } else {
      EXPECT_TRUE(h.all_status().empty()) << c.name;
    }
  }
}

TEST(SettingsSync, StartAndRefreshTakeTheCloudsIntervalAlikeIntoTheSchedulersWait) {
  struct Case {
    Json cloud;
    int interval;
  };
  // config.json says 45; a value the cloud gives that does not convert leaves it.
  const Case cases[] = {{"300", 300}, {5, 10}, {100000, 86400}, {120.7, 120}, {"abc", 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cloud.dump());
    Harness at_start;
    at_start.write_config({{"interval_sec", 45}});
    at_start.set_cloud_settings({{"interval_sec", c.cloud}});
    at_start.cache.load_global_settings(true);
    EXPECT_EQ(at_start.make_sync().interval_wait(), at_start.timing.interval_second * c.interval);

    Harness refreshed;
    refreshed.write_config({{"interval_sec", 45}});
    auto& sync = refreshed.make_sync();
    EXPECT_EQ(sync.interval_sec(), 45);
    refreshed.set_cloud_settings({{"interval_sec", c.cloud}});
    sync.sync(true);
    EXPECT_EQ(sync.interval_wait(), refreshed.timing.interval_second * c.interval);
  }
}

TEST(ApplySettingsData, PromptIsTrimmedAndCutTo16000CodePoints) {
  Harness h;
  auto& sync = h.make_sync();
  std::string prompt = " ";
  for (int i = 0; i < 16001; ++i) prompt += "字";
  sync.apply({{"analysis_prompt", prompt}});
  std::string expected;
  for (int i = 0; i < 16000; ++i) expected += "字";
  EXPECT_EQ(sync.current().analysis_prompt, expected);
  EXPECT_EQ(sync.last_cloud_settings_status(), "提示词");
}

TEST(ApplySettingsData, SameMapTwiceGivesOneLineAndOneReport) {
  Harness h;
  auto& sync = h.make_sync();
  h.set_cloud_settings({{"interval_sec", 30}, {"ark_api_key", "secret-key"}});
  sync.sync(true);
  sync.sync(true);
  EXPECT_EQ(h.count_status("已同步云端统一配置：截图间隔、API Key"), 1);
  ASSERT_TRUE(eventually([&] { return h.cloud.reports() == 1; }));
  ASSERT_TRUE(eventually([&] { return h.has_status("设备状态已上报"); }));
  EXPECT_EQ(h.cloud.device_reports()[0]["client_version"], "1.2.1");
  EXPECT_EQ(h.cloud.device_reports()[0]["local_config"]["interval_sec"], 30);
  // Two edits of the same setting in a row: both applied, only the first reported.
  sync.apply({{"interval_sec", 40}});
  sync.apply({{"interval_sec", 50}});
  EXPECT_EQ(sync.interval_sec(), 50);
  EXPECT_EQ(h.count_status("已同步云端统一配置：截图间隔"), 1);
  // The key never shows in a status line.
  for (const auto& line : h.all_status()) EXPECT_EQ(line.find("secret-key"), std::string::npos);
  sync.join();
  EXPECT_EQ(h.cloud.reports(), 2u);
}

TEST(ApplySettingsData, SaveSettingsIsReadOnlyButRefreshes) {
  Harness h;
  auto& app = h.make();
  h.set_cloud_settings({{"interval_sec", 77}});
  Json answer = app.apply_settings({{"interval_sec", 999}});
  EXPECT_EQ(answer,
            Json({{"ok", false}, {"message", "客户端配置为只读，请在管理后台修改云端统一配置"}}));
  EXPECT_EQ(app.interval_sec(), 77);
}

TEST(DeviceStatus, ReportLines) {
  struct Case {
    test::Response reply;
    const char* line;
  };
  const Case cases[] = {
      {test::Response::json(200, R"({"success":true})"), "设备状态已上报"},
      {test::Response::json(500, "{}"), "设备状态上报失败: 服务器错误: 500"},
      {test::Response::json(200, R"({"success":false})"), "设备状态上报失败: 未知错误"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.cloud.set_device_reply(c.reply);
    h.make_sync().report_device_status();
    EXPECT_EQ(h.all_status(), std::vector<std::string>{c.line});
  }
  Harness h;
  h.cloud.set_logged_in(false);
  h.make_sync().report_device_status();
  EXPECT_TRUE(h.all_status().empty());
  EXPECT_EQ(h.cloud.reports(), 0u);
}

TEST(DeviceStatus, PeriodicReportsAfterConfigReady) {
  Harness h;
  h.timing.device_status_first = std::chrono::milliseconds(5);
  h.timing.device_status_period = std::chrono::milliseconds(5);
  h.set_cloud_settings({{"interval_sec", 120}});
  auto& app = h.make();
  app.start_background();
  EXPECT_TRUE(eventually([&] { return h.cloud.reports() >= 3; }));
  app.shutdown();
}

TEST(ConfigFetch, UnreachableCloudRetriesThenAsksToRebind) {
  Harness h;
  h.fail_cloud_settings();
  auto& app = h.make();
  app.start_background();
  ASSERT_TRUE(eventually([&] { return app.config_status()["fail_count"].get<int>() >= 22; }));
  auto lines = h.all_status();
  for (int n = 1; n <= 19; ++n) {
    EXPECT_EQ(h.count_status("云端配置拉取失败（第 " + std::to_string(n) + " 次），5秒后重试…"), 1)
        << n;
  }
  EXPECT_EQ(h.count_status("云端配置拉取失败（第 20 次），5秒后重试…"), 0);
  EXPECT_GE(h.count_status("配置获取失败，请退出应用后重新登录以完成设备绑定"), 2);
  Json status = app.config_status();
  EXPECT_EQ(status["loaded"], false);
  EXPECT_EQ(status["show_alert"], true);
  // The scheduler never passed its gate.
  EXPECT_EQ(h.count_status("云端配置已就绪，开始后台截图记录"), 0);
  EXPECT_EQ(h.capture.capture_count(), 0);

  // A success clears the count and the alert and opens the gate.
  h.set_cloud_settings({{"interval_sec", 3600}});
  ASSERT_TRUE(eventually([&] { return app.config_status()["loaded"] == true; }));
  EXPECT_EQ(app.config_status(),
            Json({{"loaded", true}, {"fail_count", 0}, {"show_alert", false}}));
  EXPECT_TRUE(eventually([&] { return h.has_status("云端配置已就绪，开始后台截图记录"); }));
  EXPECT_TRUE(eventually([&] { return h.capture.capture_count() == 1; }));
  app.shutdown();
}

TEST(ConfigFetch, NeedRebindAlertsAtFirstFailure) {
  Harness h;
  h.cloud.set_bound(false);
  auto& sync = h.make_sync();
  sync.start_config_fetch();
  ASSERT_TRUE(eventually([&] { return sync.config_status()["show_alert"] == true; }));
  // The worker raises the alert, then queues its line.
  EXPECT_TRUE(
      eventually([&] { return h.has_status("配置获取失败，请退出应用后重新登录以完成设备绑定"); }));
  EXPECT_EQ(sync.config_status()["fail_count"].get<int>() >= 1, true);
}

TEST(ConfigFetch, LoggedOutOpensTheGateAtOnce) {
  Harness h;
  h.cloud.set_logged_in(false);
  auto& app = h.make();
  app.start_background();
  EXPECT_EQ(app.config_status()["loaded"], true);
  // Scheduled ticks say once why they record nothing.
  ASSERT_TRUE(eventually([&] { return h.count_status("未登录，跳过截图记录") == 1; }));
  ASSERT_TRUE(eventually(
      [&] { return h.count_status("WebView 控制台已启动，后台截图记录任务运行中") == 1; }));
  EXPECT_EQ(h.capture.capture_count(), 0);
  EXPECT_TRUE(h.cloud.records().empty());
  app.shutdown();
  EXPECT_TRUE(h.cloud.uploads().empty());
}

}  // namespace
}  // namespace qa
