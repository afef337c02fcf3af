// The API over the real recording engine, both stand-ins and a scripted main screen.

#include <gtest/gtest.h>

#include "backend/platform/fake/fake_screen.h"
#include "support/api_fixture.h"
#include "support/engine_standins.h"

namespace qa {
namespace {

// A bound device on both stand-ins, the real engine on a fake main screen and the API
// over it.
class ApiOverEngineTest : public testing::Test {
 protected:
  static test::StandinOptions bound() {
    test::StandinOptions options;
    options.seed = test::bound_device_seed("ark-key-0123456789abcd");
    return options;
  }

  // A call that must succeed; its result.
  Json call(const std::string& name, const Json& args = nullptr) {
    const BridgeAnswer answer = api.dispatcher().call(name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error;
    return answer.result;
  }

  // The engine finds the stand-ins' CA through the environment.
  static const test::Standins& exported(const test::Standins& s) {
    s.export_environment();
    return s;
  }

  test::Standins standins{bound()};
  test::RealEngine engine{exported(standins).cloud_base(), standins.ark_endpoint(),
                          test::fake_main_screen()};
  test::DesktopParts parts{engine.dir.path()};
  DesktopWebApi api{engine.app(), *engine.foundation.cloud_api, parts.updates, parts.startup,
                    parts.launcher};
};

TEST_F(ApiOverEngineTest, DashboardCaptureAndWorkSummaryGoThroughTheEngine) {
  engine.app()._sync_global_settings(true);
  const Json dash = call("get_dashboard_data");
  const Json& settings = dash["settings"];
  EXPECT_EQ(settings["ark_api_key"], "********abcd");
  EXPECT_EQ(settings["interval_sec"], 3600);
  EXPECT_EQ(settings["analysis_prompt"], "描述屏幕");
  ASSERT_EQ(settings["monitors"].size(), 1u);
  EXPECT_EQ(settings["monitors"][0]["name"], "显示器 1");
  EXPECT_EQ(settings["all_monitors_selected"], true);
  EXPECT_EQ(dash["user"]["phone"], test::kPhone);

  EXPECT_EQ(call("capture_now"), (Json{{"ok", true}, {"message", "截图任务已提交"}}));
  EXPECT_TRUE(test::eventually([&] { return engine.has("正在立即截图记录"); }));

  EXPECT_EQ(call("generate_work_summary")["success"], true);
  // The generation runs: with today's record it calls the model, before it has landed
  // it finds nothing to summarise.
  EXPECT_TRUE(test::eventually([&] {
    return engine.has("工作概览：正在生成今日总结...") ||
           engine.has("工作概览：今日暂无有效日志，跳过生成");
  })) << testing::PrintToString(engine.status());

  // A report request reaches the engine's report job.
  const Json created = call(
      "create_report",
      Json::array(
          {{{"start_date", "2024-01-01"}, {"end_date", "2024-01-01"}, {"report_type", "daily"}}}));
  EXPECT_EQ(created["success"], true) << created.dump();
  EXPECT_FALSE(created["report_id"].get<std::string>().empty());
  EXPECT_TRUE(test::eventually([&] { return engine.count_prefix("报告任务已创建：") == 1; }));

  EXPECT_EQ(call("quit_app"), (Json{{"ok", true}}));
  EXPECT_EQ(call("generate_work_summary")["message"], "提交失败：任务队列已关闭，无法提交新任务");
}

TEST_F(ApiOverEngineTest, PauseIndicatorAndPrivateWindowsGoThroughTheEngine) {
  Json state = call("get_recording_state");
  EXPECT_EQ(state["paused"], false);
  EXPECT_EQ(state["last_capture_at"], nullptr);
  engine.app()._run_capture_tick(true, "web_button");
  state = call("get_recording_state");
  EXPECT_TRUE(state["last_capture_at"].is_string()) << state.dump();
  EXPECT_EQ(state["hold_reason"], "");

  Json paused = call("pause_recording", Json::array({{{"duration", "1h"}}}));
  EXPECT_EQ(paused["success"], true);
  EXPECT_EQ(paused["paused"], true);
  EXPECT_EQ(paused["message"].get<std::string>().rfind("已暂停，至 ", 0), 0u) << paused.dump();
  EXPECT_EQ(paused["next_capture_at"], paused["paused_until"]);
  EXPECT_TRUE(std::filesystem::exists(engine.foundation.paths.DATA_DIR / "recording_pause.json"));
  EXPECT_EQ(call("pause_recording", Json::array({{{"duration", "5s"}}}))["success"], false);
  Json resumed = call("resume_recording");
  EXPECT_EQ(resumed["paused"], false);
  EXPECT_EQ(resumed["message"], "已恢复记录");
  EXPECT_TRUE(engine.has("已恢复记录"));

  Json list = call("get_private_windows");
  EXPECT_EQ(list["apps"][0], "KeePass");
  Json saved = call("save_private_windows",
                    Json::array({{{"apps", {"Signal"}}, {"title_patterns", Json::array()}}}));
  EXPECT_EQ(saved["message"], "隐私窗口列表已保存");
  EXPECT_EQ(call("get_private_windows")["apps"], Json({"Signal"}));
  EXPECT_EQ(call("save_private_windows", Json::array({{{"apps", 1}}}))["success"], false);
}

}  // namespace
}  // namespace qa
