#include <gtest/gtest.h>

#include "controllers/web_recorder/recorder_fakes.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using test::eventually;
using test::Harness;

TEST(WebRecorderApp, StatusRingKeepsTheLast30Lines) {
  Harness h;
  auto& app = h.make();
  for (int i = 1; i <= 31; ++i) app._queue_status("line " + std::to_string(i));
  auto lines = app.status_messages();
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines.front(), "09:30:00 line 2");
  EXPECT_EQ(lines.back(), "09:30:00 line 31");
}

TEST(WebRecorderApp, ConstructorReadsLocalSettingsAndStartsNothing) {
  Harness h;
  h.write_config({{"interval_sec", 30},
                  {"mouse_idle_cycles", 4},
                  {"selected_monitor_indices", {2}},
                  {"ark_model", "doubao-seed-1-6-flash-250828"}});
  auto& app = h.make();
  auto s = app.current_settings();
  EXPECT_EQ(s.interval_sec, 30);
  EXPECT_EQ(s.mouse_idle_cycles, 4);
  EXPECT_EQ(s.ark_model, "doubao-seed-1-6-flash-250828");
  EXPECT_EQ(app.selected_monitor_indices(), std::vector<long long>{2});
  EXPECT_TRUE(app.status_messages().empty());
  EXPECT_EQ(app.config_status()["loaded"], false);
}

TEST(WebRecorderApp, StartOrderHooksAndStartLines) {
  Harness h;
  std::mutex mu;
  std::vector<std::string> order;
  auto note = [&](const std::string& what) {
    std::lock_guard lock(mu);
    order.push_back(what);
  };
  struct Listener : BackgroundActivity {
    std::function<void()> on_start;
    void start() override { on_start(); }
  };
  std::function<void()> press;
  h.hooks.start_request_body_cleanup = [&](StatusSink on_status) {
    note("cleanup");
    on_status("已清理 1 条旧日志中的 LLM 请求体，释放约 0.0 MB");
  };
  h.hooks.make_return_key_listener = [&](std::function<void()> on_return, StatusSink,
                                         const Event&) {
    press = on_return;
    auto l = std::make_unique<Listener>();
    l->on_start = [&] { note("listener"); };
    return l;
  };
  // The work summary's check at start finds today's summary fresh; the hourly
  // generation asks for the day's records once the clock has moved on to the next hour.
  h.cloud.reply_to("/api/get_work_summary.php",
                   test::Response::json(
                       200, R"({"success":true,"data":{"generated_at":"2030-01-01 00:00:00"}})"));
  const ArkClient ark{ArkClientConfig{}};
  h.summary = {&ark, {}};
  h.summary.timing.hour_poll = std::chrono::milliseconds(1);
  h.set_cloud_settings({{"interval_sec", 3600}});
  h.timing.interval_second = std::chrono::seconds(1);  // one scheduled tick only
  auto& app = h.make();
  app.start_background();
  app.start_background();  // the second call starts nothing
  EXPECT_TRUE(std::filesystem::is_directory(h.dir.path() / "log"));
  ASSERT_TRUE(eventually([&] { return h.capture.capture_count() == 1; }));
  EXPECT_TRUE(h.has_status("WebView 控制台已启动，后台截图记录任务运行中"));
  EXPECT_TRUE(h.has_status("等待云端配置加载…"));
  EXPECT_TRUE(h.has_status("云端配置已就绪，开始后台截图记录"));
  EXPECT_TRUE(h.has_status("已清理 1 条旧日志中的 LLM 请求体，释放约 0.0 MB"));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mu);
    return order.size() == 2;
  }));
  ASSERT_TRUE(
      eventually([&] { return h.cloud.requests_to("/api/get_work_summary.php").size() == 1; }));
  EXPECT_TRUE(h.cloud.requests_to("/api/get_logs.php").empty());
  h.clock.advance(std::chrono::hours(1));
  ASSERT_TRUE(eventually([&] { return !h.cloud.requests_to("/api/get_logs.php").empty(); }));
  EXPECT_EQ(order[0], "cleanup");
  EXPECT_EQ(order[1], "listener");
  ASSERT_TRUE(eventually([&] { return h.cloud.records().size() == 1; }));
  // The analysis may write its record before the capture worker has let go of the
  // tick; a press meanwhile would rightly be dropped as busy.
  ASSERT_TRUE(eventually([&] { return !app.capture_tick_busy(); }));
  // A Return press captures at once, as a forced tick.
  h.capture.set_cursor(3, 3);
  press();
  ASSERT_TRUE(eventually([&] { return h.capture.capture_count() == 2; }));
  ASSERT_TRUE(eventually([&] { return h.cloud.records().size() == 2; }));
  EXPECT_EQ(h.cloud.records()[1]["capture_trigger"], "enter_key");
  app.shutdown();
  // After shutdown: the button still says so, but nothing is submitted.
  app.capture_now();
  press();
  EXPECT_EQ(h.count_status("正在立即截图记录"), 1);
  h.app.reset();
  EXPECT_EQ(h.capture.capture_count(), 2);
}

TEST(WebRecorderApp, BusyTickDropsTriggers) {
  Harness h;
  h.capture.capture_gate.close();
  auto& app = h.make();
  app.capture_now();
  ASSERT_TRUE(eventually([&] { return h.capture.capture_gate.waiting() == 1; }));
  EXPECT_TRUE(app.capture_tick_busy());
  app._submit_capture_tick(false, "schedule");
  app._trigger_return_key_capture();
  app.capture_now();
  EXPECT_EQ(h.count_status("已有截图任务正在处理，本次触发已跳过"), 2);
  // A tick started outside the pool also meets the held tick mutex.
  app._run_capture_tick(true, "web_button");
  EXPECT_EQ(h.count_status("已有截图任务正在处理，本次触发已跳过"), 3);
  app._run_capture_tick(false, "schedule");
  EXPECT_EQ(h.count_status("已有截图任务正在处理，本次触发已跳过"), 3);
  h.capture.capture_gate.open();
  ASSERT_TRUE(eventually([&] { return app.pending_llm_count() == 0 && app.success_count() == 1; }));
  // Once the tick is done, triggers are taken again.
  ASSERT_TRUE(eventually([&] { return !app.capture_tick_busy(); }));
  app.capture_now();
  EXPECT_TRUE(eventually([&] { return h.capture.capture_count() == 2; }));
}

TEST(WebRecorderApp, StopDuringCaptureQueuesNoAnalysis) {
  Harness h;
  h.capture.capture_gate.close();
  auto& app = h.make();
  app.capture_now();
  ASSERT_TRUE(eventually([&] { return h.capture.capture_gate.waiting() == 1; }));
  std::thread stopper([&] { app.shutdown(); });
  ASSERT_TRUE(eventually([&] { return app.stop_event().is_set(); }));
  h.capture.capture_gate.open();
  stopper.join();
  h.app.reset();
  EXPECT_TRUE(h.capture.calls().empty());
  EXPECT_FALSE(h.has_status("已完成 2 张显示器截图，AI 分析任务已入队"));
}

TEST(WebRecorderApp, RunningAnalysisFinishesBeforeTheEngineIsGone) {
  Harness h;
  h.capture.model_gate.close();
  auto& app = h.make();
  app._run_capture_tick(false, "schedule");
  app._run_capture_tick(true, "web_button");
  ASSERT_TRUE(eventually([&] { return h.capture.model_gate.waiting() == 2; }));
  app.shutdown();
  app.shutdown();  // a second call is accepted
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    h.capture.model_gate.open();
  });
  h.app.reset();  // waits for both analyses
  opener.join();
  EXPECT_EQ(h.cloud.records().size(), 2u);
}

TEST(WebRecorderApp, OpenLogDir) {
  Harness h;
  std::vector<std::string> started;
  h.hooks.start_detached = [&](const std::string& program, const std::vector<std::string>& args) {
    started.push_back(program);
    started.insert(started.end(), args.begin(), args.end());
    if (started.size() > 2) throw std::runtime_error("No such file or directory");
  };
  auto& app = h.make();
  app.open_log_dir();
  const std::string dir = (h.dir.path() / "log").string();
  EXPECT_EQ(started, (std::vector<std::string>{"xdg-open", dir}));
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_TRUE(h.has_status("已打开日志目录：" + dir));
  app.open_log_dir();
  EXPECT_TRUE(h.has_status("打开日志目录失败：No such file or directory"));
}

}  // namespace
}  // namespace qa
