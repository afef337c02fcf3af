// The engine against both stand-ins, over real HTTPS on loopback.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/engine_standins.h"
#ifdef __linux__
#include <filesystem>

#include "support/private_xvfb.h"
#include "support/x_windows.h"
#endif

namespace qa {
namespace {

using test::eventually;
using test::fake_main_screen;
using test::RealEngine;
using test::Standins;

TEST(EngineEndToEnd, ForcedCaptureOfTheRealScreenReachesTheCloud) {
#ifndef _WIN32  // a Windows desktop is always there (under Wine, through its X display)
  if (std::getenv("DISPLAY") == nullptr)
    GTEST_SKIP() << "needs an X display (scripts/with-display)";
#endif
  test::StandinOptions options{test::bound_device_seed("test-ark-key"), "test-ark-key", ""};
  Standins standins(options);
  standins.export_environment();
  // The scheduler's first tick would hold the capture worker and drop the button's.
  RecorderTiming timing = test::fast_timing();
  timing.startup_delay = std::chrono::hours(1);
  RealEngine e(standins.cloud_base(), standins.ark_endpoint(), host_screen_backend(), timing);
  auto& app = e.app();
  app.start_background();
  ASSERT_TRUE(eventually([&] { return app.config_status()["loaded"] == true; }));
  EXPECT_EQ(app.current_settings().analysis_prompt, "描述屏幕");
  app.capture_now();
  ASSERT_TRUE(eventually(
      [&] { return e.has("AI 分析完成，日志已写入") || e.count_prefix("AI 分析未成功：") > 0; }));
  ASSERT_TRUE(e.has("AI 分析完成，日志已写入")) << dump_line(e.status());

  Json logs = e.foundation.cloud_api->get_logs({});
  ASSERT_EQ(logs["success"], true) << dump_line(logs);
  ASSERT_GE(logs["data"].size(), 1u);
  Json found;
  for (const auto& r : logs["data"]) {
    if (string_at(r, "capture_trigger") == "web_button" ||
        r.dump().find("web_button") != std::string::npos)
      found = r;
  }
  ASSERT_FALSE(found.is_null()) << dump_line(logs);
  const std::string record = found.dump();
  EXPECT_NE(record.find("收到 "), std::string::npos) << record;  // the stand-in's description
  EXPECT_NE(record.find("per_monitor_image_array"), std::string::npos) << record;
  EXPECT_NE(record.find("显示器 1"), std::string::npos) << record;
  app.shutdown();
  EXPECT_TRUE(eventually([&] { return e.has("闲置统计已同步到云端"); }));
}

TEST(EngineEndToEnd, UnreachableCloudGivesTwentyFailuresThenTheRebindLine) {
  RealEngine e("https://127.0.0.1:9/api", "https://127.0.0.1:9/api/v3/responses",
               fake_main_screen());
  auto& app = e.app();
  app.start_background();
  ASSERT_TRUE(eventually([&] { return app.config_status()["fail_count"].get<int>() >= 21; }));
  for (int n = 1; n <= 19; ++n) {
    EXPECT_EQ(e.count("云端配置拉取失败（第 " + std::to_string(n) + " 次），5秒后重试…"), 1) << n;
  }
  EXPECT_GE(e.count("配置获取失败，请退出应用后重新登录以完成设备绑定"), 1);
  EXPECT_EQ(app.config_status()["show_alert"], true);
  EXPECT_EQ(app.config_status()["loaded"], false);
  // Nobody has said that this device is bound: even a forced capture takes nothing.
  app.capture_now();
  EXPECT_TRUE(eventually([&] { return e.has("本机尚未绑定到当前用户，绑定设备后开始记录"); }));
  EXPECT_EQ(e.count("已完成 1 张显示器截图，AI 分析任务已入队"), 0);
  app.shutdown();
  EXPECT_TRUE(eventually([&] { return e.count_prefix("闲置统计同步失败：") == 1; }));
}

TEST(EngineEndToEnd, PendingCounterClimbsWhileTheModelIsSlow) {
  test::StandinOptions options{test::bound_device_seed("test-ark-key"), "test-ark-key",
                               "delay:1500"};
  Standins standins(options);
  standins.export_environment();
  RealEngine e(standins.cloud_base(), standins.ark_endpoint(), fake_main_screen());
  auto& app = e.app();
  int max_pending = 0;
  for (int i = 0; i < 3; ++i) {
    app._run_capture_tick(true, "web_button");  // the capture worker's job, run here
    max_pending = std::max(max_pending, app.pending_llm_count());
  }
  EXPECT_EQ(max_pending, 3);
  EXPECT_EQ(e.count("已完成 1 张显示器截图，AI 分析任务已入队"), 3);
  ASSERT_TRUE(eventually([&] { return app.pending_llm_count() == 0; }));
  EXPECT_EQ(app.success_count(), 3);
  Json logs = e.foundation.cloud_api->get_logs({});
  EXPECT_EQ(logs["data"].size(), 3u);
}

TEST(EngineEndToEnd, AFocusedPrivateWindowOnTheXServerSkipsTheCapture) {
#ifndef __linux__
  GTEST_SKIP() << "needs an X server of its own (Xvfb) and xterm";
#else
  if (!std::filesystem::exists("/usr/bin/xterm")) GTEST_SKIP() << "needs xterm";
  PrivateXvfb xvfb("640x480x24");
  ASSERT_TRUE(xvfb.running());
  test::XWindows x;
  ASSERT_TRUE(x.ok());
  ASSERT_NE(x.focused_xterm("KeePassXC", "数据库 - KeePassXC"), 0u);
  Standins standins(
      test::StandinOptions{test::bound_device_seed("test-ark-key"), "test-ark-key", ""});
  standins.export_environment();
  // The real engine with the system's own reading of the focused window.
  RealEngine e(standins.cloud_base(), standins.ark_endpoint(), fake_main_screen());
  auto& app = e.app();
  app._run_capture_tick(true, "web_button");
  EXPECT_EQ(e.count("当前是隐私窗口，本次未截图"), 1);
  EXPECT_EQ(e.count("已完成 1 张显示器截图，AI 分析任务已入队"), 0);
  Json logs;
  ASSERT_TRUE(eventually([&] {
    logs = e.foundation.cloud_api->get_logs({});
    return logs["data"].size() == 1;
  })) << dump_line(logs);
  const std::string record = logs["data"][0].dump();
  EXPECT_NE(record.find("隐私窗口"), std::string::npos) << record;
  EXPECT_NE(record.find("private_window"), std::string::npos) << record;
  EXPECT_EQ(record.find("KeePassXC"), std::string::npos) << record;
  // Another window has the focus: the capture goes ahead.
  x.mark_active(0);
  app._run_capture_tick(true, "web_button");
  EXPECT_EQ(e.count("已完成 1 张显示器截图，AI 分析任务已入队"), 1);
#endif
}

TEST(EngineEndToEnd, NothingIsRecordedBeforeTheDeviceIsBound) {
  Json seed = test::bound_device_seed("test-ark-key");
  seed["devices"] = Json::array();  // registered, sitting on the bind screen
  Standins standins(test::StandinOptions{seed, "test-ark-key", ""});
  standins.export_environment();
  RealEngine e(standins.cloud_base(), standins.ark_endpoint(), fake_main_screen());
  auto& app = e.app();
  CloudAPI& cloud = *e.foundation.cloud_api;
  for (int i = 0; i < 3; ++i) app._run_capture_tick(i == 2, i == 2 ? "web_button" : "schedule");
  EXPECT_EQ(e.count("本机尚未绑定到当前用户，绑定设备后开始记录"), 2);  // once, then the button
  EXPECT_EQ(app.idle_figures().total_idle_seconds, 0);
  ASSERT_EQ(cloud.bind_device("测试机")["success"], true);
  EXPECT_TRUE(cloud.device_bound());
  Json logs = cloud.get_logs({});
  ASSERT_EQ(logs["success"], true) << dump_line(logs);
  EXPECT_EQ(logs["data"].size(), 0u) << dump_line(logs);

  app._run_capture_tick(false, "schedule");
  ASSERT_TRUE(eventually([&] { return app.pending_llm_count() == 0 && app.success_count() == 1; }));
  EXPECT_EQ(cloud.get_logs({})["data"].size(), 1u);
  // Logging in as someone else on this device holds recording again until the service
  // says the device is theirs too.
  cloud.set_user_phone("13900000000");
  EXPECT_FALSE(cloud.device_bound());
}

}  // namespace
}  // namespace qa
