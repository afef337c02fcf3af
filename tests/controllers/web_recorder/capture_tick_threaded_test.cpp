#include <gtest/gtest.h>

#include "core/text.h"

#include "controllers/web_recorder/recorder_fakes.h"

namespace qa {
namespace {

using test::eventually;
using test::FakeCapture;
using test::Harness;

// Runs ticks the way the capture pool would, one after another on this thread.
void ticks(WebRecorderApp& app, int n, bool force = false, const char* trigger = "schedule") {
  for (int i = 0; i < n; ++i) app._run_capture_tick(force, trigger);
}

TEST(CaptureTick, RecordOfASuccessfulAnalysis) {
  Harness h;
  h.write_config({{"selected_monitor_indices", {1, 0}}, {"analysis_prompt", "本地提示"}});
  h.set_cloud_settings({{"ark_api_key", "k1"}, {"ark_model", "doubao-seed-2-0-pro-260215"}});
  h.capture.set_cursor(5, 7);
  auto& app = h.make();
  ticks(app, 1, true, "web_button");
  ASSERT_TRUE(eventually([&] { return h.has_status("AI 分析完成，日志已写入"); }));
  EXPECT_TRUE(h.has_status("已完成 2 张显示器截图，AI 分析任务已入队"));
  auto records = h.cloud.records();
  ASSERT_EQ(records.size(), 1u);
  const Json& r = records[0];
  EXPECT_EQ(r["recorded_at"], "2025-03-01T09:30:00.000+08:00");
  EXPECT_EQ(r["api_http_status"], 200);
  EXPECT_EQ(r["analysis"], "正在写代码");
  EXPECT_EQ(r["prompt"], "本地提示");
  EXPECT_EQ(r["model"], "doubao-seed-2-0-pro-260215");
  EXPECT_EQ(r["mouse_x"], 5);
  EXPECT_EQ(r["mouse_y"], 7);
  EXPECT_EQ(r["mouse_idle_cycles"], 1);
  EXPECT_EQ(r["capture_trigger"], "web_button");
  EXPECT_EQ(r["manual_capture"], 1);
  EXPECT_EQ(r["screenshot_count"], 2);
  EXPECT_EQ(r["capture_mode"], "per_monitor_image_array");
  EXPECT_EQ(r["screenshot_metadata"][1]["monitor_index"], 1);
  EXPECT_FALSE(r.contains("llm_skipped"));
  Json call = h.capture.calls().at(0);
  EXPECT_EQ(call["urls"], 2);
  EXPECT_EQ(call["labels"][1], "第 2/2 张截图：显示器 2，尺寸 8x6，设备：DISPLAY");
  EXPECT_EQ(call["key"], "k1");
  EXPECT_EQ(app.success_count(), 1);
  EXPECT_EQ(app.pending_llm_count(), 0);
}

TEST(CaptureTick, NotLoggedInTouchesNothing) {
  Harness h;
  h.cloud.set_logged_in(false);
  auto& app = h.make();
  ticks(app, 12, true);
  EXPECT_EQ(h.count_status("未登录，跳过截图记录"), 12);
  EXPECT_EQ(h.capture.capture_count(), 0);
  EXPECT_EQ(app.idle_figures().total_idle_seconds, 0);
}

TEST(CaptureTick, UnboundDeviceRecordsNothingAndSaysWhyOnce) {
  Harness h;
  h.cloud.set_bound(false);
  auto& app = h.make();
  ticks(app, 4);
  ticks(app, 1, true, "web_button");
  EXPECT_EQ(h.count_status("本机尚未绑定到当前用户，绑定设备后开始记录"), 2);
  EXPECT_EQ(h.capture.capture_count(), 0);
  EXPECT_EQ(app.idle_figures().total_idle_seconds, 0);
  EXPECT_EQ(app.recording_indicator().hold_reason, "本机尚未绑定到当前用户，绑定设备后开始记录");
  h.cloud.set_bound(true);
  ticks(app, 1);
  EXPECT_EQ(h.capture.capture_count(), 1);
  EXPECT_EQ(app.recording_indicator().hold_reason, "");
  EXPECT_EQ(app.recording_indicator().last_capture_at, h.clock.now());
}

// A pause across a restart: no capture, no idle time, forced ticks refused too.
TEST(CaptureTick, PauseHoldsAcrossARestartWithoutIdleTime) {
  Harness h;
  h.write_config({{"mouse_idle_cycles", 2}, {"interval_sec", 60}});
  {
    auto& app = h.make();
    ticks(app, 3);  // the third tick at one position is idle
    EXPECT_TRUE(app.idle_figures().in_session);
    app.pause_recording(*parse_pause_request("1h"));
    EXPECT_TRUE(h.has_status("已暂停记录，至 10:30"));
    // The idle stretch ended where the pause began.
    EXPECT_FALSE(app.idle_figures().in_session);
    EXPECT_EQ(app.idle_figures().sessions.size(), 1u);
    h.app.reset();
  }
  auto& app = h.make();
  const auto idle_before = app.idle_figures().total_idle_seconds;
  const int captures_before = h.capture.capture_count();
  EXPECT_EQ(pause_text(app.pause_state()), "已暂停，至 10:30");
  ticks(app, 10);
  ticks(app, 1, true, "enter_key");
  EXPECT_EQ(h.capture.capture_count(), captures_before);
  EXPECT_EQ(app.idle_figures().total_idle_seconds, idle_before);
  EXPECT_TRUE(h.has_status("记录已暂停，本次未截图"));
  EXPECT_EQ(app.recording_indicator().next_capture_at, from_local(2025, 3, 1, 10, 30, 0));
  h.clock.advance(std::chrono::hours(1));
  ticks(app, 1, true, "web_button");
  EXPECT_EQ(h.count_status("已恢复记录"), 1);
  EXPECT_EQ(h.capture.capture_count(), captures_before + 1);
}

struct FixedWindow : ActiveWindowSource {
  std::optional<ActiveWindow> window;
  std::optional<ActiveWindow> active_window() override { return window; }
};

TEST(CaptureTick, PrivateWindowSkipsTheCaptureAndSaysNothingOfIt) {
  Harness h;
  FixedWindow focused;
  focused.window = ActiveWindow{"keepassxc KeePassXC", "Passwords.kdbx - KeePassXC"};
  h.active_window = &focused;
  auto& app = h.make();
  ticks(app, 2, true, "web_button");
  EXPECT_EQ(h.capture.capture_count(), 0);
  EXPECT_EQ(h.count_status("当前是隐私窗口，本次未截图"), 1);
  ASSERT_TRUE(eventually([&] { return h.cloud.records().size() == 2; }));
  const Json r = h.cloud.records()[0];
  EXPECT_EQ(r["api_error"], "隐私窗口");
  EXPECT_EQ(r["llm_skip_reason"], "private_window");
  EXPECT_EQ(r.dump().find("kdbx"), std::string::npos);
  EXPECT_TRUE(h.capture.calls().empty());

  focused.window = ActiveWindow{"chromium Chromium", "新标签页 - Chromium"};
  ticks(app, 1, true, "web_button");
  EXPECT_EQ(h.capture.capture_count(), 1);
  // The user's own list replaces the defaults.
  app.set_private_window_rules({{}, {"新标签页"}});
  ticks(app, 1, true, "web_button");
  EXPECT_EQ(h.capture.capture_count(), 1);
}

TEST(CaptureTick, IdleThresholdSkipsScheduledTicksOnly) {
  Harness h;
  h.write_config({{"mouse_idle_cycles", 3}, {"interval_sec", 60}});
  auto& app = h.make();
  ticks(app, 2);
  EXPECT_EQ(h.capture.capture_count(), 2);
  ticks(app, 2);  // third and fourth tick at one position: idle
  EXPECT_EQ(h.capture.capture_count(), 2);
  auto idle = app.idle_figures();
  EXPECT_EQ(idle.total_idle_seconds, 120);
  EXPECT_EQ(idle.idle_session_count, 1);
  EXPECT_TRUE(idle.in_session);
  // A forced tick still captures, is manual, and counts as activity.
  ticks(app, 1, true, "enter_key");
  EXPECT_EQ(h.capture.capture_count(), 3);
  ASSERT_TRUE(eventually([&] { return h.cloud.records().size() == 3; }));
  Json last;  // analyses may end in any order
  for (const auto& r : h.cloud.records()) {
    if (r["capture_trigger"] == "enter_key") last = r;
  }
  EXPECT_EQ(last["manual_capture"], 1);
  EXPECT_EQ(last["mouse_idle_cycles"], 5);
  idle = app.idle_figures();
  EXPECT_FALSE(idle.in_session);
  EXPECT_EQ(idle.sessions.size(), 1u);
  // The mouse still has not moved: the next scheduled tick opens a new session.
  ticks(app, 1);
  EXPECT_EQ(app.idle_figures().idle_session_count, 2);
  // Moving the mouse ends it.
  h.capture.set_cursor(1, 1);
  ticks(app, 1);
  EXPECT_EQ(h.capture.capture_count(), 4);
  EXPECT_FALSE(app.idle_figures().in_session);
}

TEST(CaptureTick, ThresholdOneMakesEveryScheduledTickIdle) {
  Harness h;
  h.write_config({{"mouse_idle_cycles", 1}});
  auto& app = h.make();
  for (int i = 0; i < 3; ++i) {
    h.capture.set_cursor(i, i);
    ticks(app, 1);
  }
  EXPECT_EQ(h.capture.capture_count(), 0);
  EXPECT_TRUE(h.cloud.records().empty());
  ticks(app, 1, true, "web_button");
  EXPECT_EQ(h.capture.capture_count(), 1);
}

TEST(CaptureTick, CaptureFailuresBecomeSkippedRecords) {
  struct Case {
    Json selection;
    int monitors;
    FakeCapture::Fail fail;
    const char* error;
    const char* reason;
  };
  const Case cases[] = {
      {{0, 5}, 2, FakeCapture::Fail::none, "截图跳过: 无效的显示器索引: 5", "no_monitor_selected"},
      {nullptr, 2, FakeCapture::Fail::capture, "截图失败: ScreenCaptureError: 抓屏失败",
       "screenshot_error"},
      {nullptr, 0, FakeCapture::Fail::none, "截图失败: ScreenCaptureError: 未检测到显示器",
       "screenshot_error"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.write_config({{"selected_monitor_indices", c.selection}});
    h.capture.monitors = c.monitors;
    h.capture.fail = c.fail;
    auto& app = h.make();
    ticks(app, 1);
    auto records = h.cloud.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["api_http_status"], 0);
    EXPECT_EQ(records[0]["api_error"], c.error);
    EXPECT_EQ(records[0]["analysis"], nullptr);
    EXPECT_EQ(records[0]["llm_skipped"], 1);
    EXPECT_EQ(records[0]["llm_skip_reason"], c.reason);
    EXPECT_FALSE(records[0].contains("capture_mode"));
    EXPECT_TRUE(h.capture.calls().empty());
    EXPECT_EQ(app.pending_llm_count(), 0);
  }
}

TEST(CaptureTick, EachFailureReasonIsShownOnceUntilACaptureSucceeds) {
  Harness h;
  auto& app = h.make();
  auto tick_with = [&](int monitors, FakeCapture::Fail fail) {
    h.capture.monitors = monitors;
    h.capture.fail = fail;
    ticks(app, 1);
  };
  const std::string grab = "截图失败: ScreenCaptureError: 抓屏失败";
  const std::string none = "截图失败: ScreenCaptureError: 未检测到显示器";
  tick_with(2, FakeCapture::Fail::capture);
  tick_with(2, FakeCapture::Fail::capture);
  tick_with(0, FakeCapture::Fail::none);
  tick_with(2, FakeCapture::Fail::capture);
  EXPECT_EQ(h.count_status(grab), 1);
  EXPECT_EQ(h.count_status(none), 1);
  tick_with(2, FakeCapture::Fail::none);
  tick_with(2, FakeCapture::Fail::capture);
  EXPECT_EQ(h.count_status(grab), 2);
  // Every failure still reaches the cloud, beside the one capture that worked (its
  // record comes from the analysis, a moment later).
  EXPECT_TRUE(eventually([&] { return h.cloud.records().size() == 6u; }))
      << h.cloud.records().size();
}

TEST(CaptureTick, ModelFailureLines) {
  struct Case {
    HttpResponse reply;  // status 0: no key, so no request
    const char* line;
    Json error;
  };
  const Case cases[] = {
      {{200, R"({"output_text":"  "})", ""},
       "AI 分析未成功：响应中未解析到文本，请检查 raw_response",
       "响应中未解析到文本，请检查 raw_response"},
      {{200, R"({"x":1})", ""},
       "AI 分析未成功：响应中未解析到文本，请检查 raw_response",
       "响应中未解析到文本，请检查 raw_response"},
      {{500, R"({"error":{"message":"upstream"}})", ""}, "AI 分析未成功：upstream", "upstream"},
      {{503, R"({"error":{"message":null}})", ""}, "AI 分析未成功：503", nullptr},
      {{0, "", ""},
       "AI 分析未成功：未配置方舟 API Key：请在管理后台配置云端统一 API Key，或设置环境变量 "
       "ARK_API_KEY",
       "未配置方舟 API Key：请在管理后台配置云端统一 API Key，或设置环境变量 ARK_API_KEY"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.capture.model_reply = c.reply;
    if (c.reply.status == 0) h.stored_key.clear();
    auto& app = h.make();
    ticks(app, 1);
    ASSERT_TRUE(eventually([&] { return h.has_status(c.line); })) << c.line;
    auto records = h.cloud.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["api_http_status"], c.reply.status);
    EXPECT_EQ(records[0]["analysis"], nullptr);
    EXPECT_EQ(records[0]["api_error"], c.error);
    EXPECT_EQ(app.success_count(), 0);
    EXPECT_TRUE(eventually([&] { return app.pending_llm_count() == 0; }));
  }
}

TEST(CaptureTick, HtmlErrorPageGivesABoundedOneLineStatus) {
  std::string page = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>";
  page.append(5000, 'x');
  page += "</body>\r\n</html>\r\n";
  Harness h;
  h.capture.model_reply = {502, page, ""};
  auto& app = h.make();
  ticks(app, 1);
  ASSERT_TRUE(
      eventually([&] { return app.pending_llm_count() == 0 && app.status_messages().size() > 1; }));
  std::string line;
  for (const auto& l : app.status_messages())
    if (l.find("AI 分析未成功：") != std::string::npos) line = l;
  ASSERT_FALSE(line.empty());
  const std::string text = line.substr(9);  // after "HH:MM:SS "
  EXPECT_TRUE(text.starts_with(
      "AI 分析未成功：<html> <head><title>502 Bad Gateway</title></head> <body>xxx"))
      << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(utf8_length(text), StatusRing::MAX_TEXT);
  EXPECT_TRUE(text.ends_with("\u2026"));
  auto records = h.cloud.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["api_error"], page);
}

TEST(CaptureTick, RefusedUploadIsReported) {
  Harness h;
  h.cloud.accept_records(false);
  auto& app = h.make();
  ticks(app, 1);
  ASSERT_TRUE(eventually([&] { return h.has_status("AI 分析完成，日志已写入"); }));
  EXPECT_TRUE(h.has_status("写日志失败：云端未接受本条记录"));
}

TEST(CaptureTick, PendingCounterClimbsUnderSlowModelCalls) {
  Harness h;
  h.capture.model_gate.close();
  auto& app = h.make();
  for (int i = 0; i < 6; ++i) {
    h.capture.set_cursor(i, 0);
    ticks(app, 1);
  }
  // Captures went on while no model call came back; four run, two wait in the queue.
  EXPECT_EQ(h.capture.capture_count(), 6);
  EXPECT_EQ(app.pending_llm_count(), 6);
  EXPECT_TRUE(eventually([&] { return h.capture.model_gate.waiting() == 4; }));
  // What a forced exit would abandon: the running ones, not the queued.
  EXPECT_EQ(app.unfinished_work(), "AI 分析或报告任务 4 个");
  h.capture.model_gate.open();
  EXPECT_TRUE(eventually([&] { return app.pending_llm_count() == 0; }));
  EXPECT_EQ(app.success_count(), 6);
  app.shutdown();
  app.wait_for_running_jobs();
  EXPECT_EQ(app.unfinished_work(), "");
}

TEST(CaptureTick, SnapshotsAreTakenAtTheTick) {
  Harness h;
  h.capture.model_gate.close();
  h.set_cloud_settings({{"analysis_prompt", "第一版"}});
  auto& app = h.make();
  ticks(app, 1);
  h.set_cloud_settings({{"analysis_prompt", "第二版"}});
  app._sync_global_settings(true);
  h.capture.model_gate.open();
  ASSERT_TRUE(eventually([&] { return h.cloud.records().size() == 1; }));
  EXPECT_EQ(h.cloud.records()[0]["prompt"], "第一版");
}

}  // namespace
}  // namespace qa
