#include <gtest/gtest.h>

#include <cstdlib>

#include "core/crypto.h"
#include "core/files.h"
#include "support/api_fixture.h"
#include "support/environment.h"

namespace qa {
namespace {

class SettingsOpsTest : public test::ApiFixture {};

TEST_F(SettingsOpsTest, ToggleAutostart) {
  make_api();
  EXPECT_EQ(call("get_autostart_status"), (Json{{"supported", true}, {"enabled", false}}));
  EXPECT_EQ(call("toggle_autostart", Json::array({{{"enabled", 1}}})),
            (Json{{"ok", true}, {"enabled", true}}));
  EXPECT_TRUE(std::filesystem::exists(test::autostart_entry(tmp_.path())));
  EXPECT_EQ(call("get_autostart_status"), (Json{{"supported", true}, {"enabled", true}}));
  EXPECT_EQ(call("toggle_autostart", Json::array({Json::object()})),
            (Json{{"ok", true}, {"enabled", false}}));  // absent means off
  EXPECT_FALSE(std::filesystem::exists(test::autostart_entry(tmp_.path())));

  // The platform's refusal reaches the page as it is.
  use_startup(test::linux_startup_context(tmp_.path(), false));
  make_api();
  EXPECT_EQ(call("toggle_autostart", Json::array({{{"enabled", true}}})),
            (Json{{"ok", false},
                  {"message", "源码运行无法设置开机自启：请安装程序后在安装的程序中开启"}}));
}

TEST_F(SettingsOpsTest, CaptureFolderAndSettingsAlwaysAnswerOk) {
  make_api();
  // Saving fetches the cloud's settings anew (before the capture, whose tick fetches too).
  EXPECT_EQ(call("save_settings", Json::array({{{"interval_sec", 5}}})),
            (Json{{"ok", false}, {"message", "客户端配置为只读，请在管理后台修改云端统一配置"}}));
  EXPECT_EQ(requests_to("/api/get_global_settings.php").size(), 1u);
  EXPECT_EQ(call("capture_now"), (Json{{"ok", true}, {"message", "截图任务已提交"}}));
  EXPECT_EQ(call("open_log_dir"), (Json{{"ok", true}, {"message", "已请求打开日志目录"}}));
  EXPECT_EQ(status_texts().front(), "正在立即截图记录");
  ASSERT_EQ(launcher_.launches().size(), 1u);
  EXPECT_EQ(launcher_.launches()[0].program, "xdg-open");
  EXPECT_EQ(launcher_.launches()[0].args, std::vector<std::string>{paths_.LOG_DIR.string()});
  EXPECT_EQ(call("get_config_status"),
            (Json{{"loaded", false}, {"fail_count", 0}, {"show_alert", false}}));
  EXPECT_EQ(call("get_app_version"), (Json{{"success", true}, {"version", "1.2.1"}}));
}

TEST_F(SettingsOpsTest, WorkSummaryAsksForTodayAndNeedsALogin) {
  test::set_time_zone("UTC-8");
  FakeClock clock(*from_local(2025, 3, 15, 23, 59));
  DesktopApiOptions options = fast_options();
  options.clock = &clock;
  make_api(test::TEST_PHONE, options);
  script_json("/api/get_work_summary.php", 200,
              {{"success", true}, {"data", {{"summary_text", "写代码"}}}});
  EXPECT_EQ(call("get_work_summary"),
            (Json{{"success", true}, {"data", {{"summary_text", "写代码"}}}}));
  EXPECT_EQ(only_request().query().back(),
            (std::pair<std::string, std::string>{"work_date", "2025-03-15"}));
  clear_requests();
  call("get_work_summary", Json::array({"2025-03-01"}));
  EXPECT_EQ(only_request().query().back().second, "2025-03-01");

  EXPECT_EQ(call("generate_work_summary"),
            (Json{{"success", true}, {"message", "工作概览生成任务已提交"}}));
  engine().shutdown();
  EXPECT_EQ(call("generate_work_summary")["message"], "提交失败：任务队列已关闭，无法提交新任务");

  make_api(std::nullopt, options);
  EXPECT_EQ(call("get_work_summary"), (Json{{"success", false}, {"message", "未登录"}}));
  EXPECT_EQ(call("generate_work_summary"), (Json{{"success", false}, {"message", "请先登录"}}));
}

TEST_F(SettingsOpsTest, IdleStatsAndTimelinePassTheirBoundsOn) {
  make_api();
  using Q = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* op;
    Json args;
    Q want;
  } cases[] = {
      {"get_idle_stats",
       Json::array({Json::object()}),
       {{"user_phone", test::TEST_PHONE}, {"device_id", test::TEST_DEVICE}}},
      {"get_idle_stats",
       Json::array({{{"start_date", "2025-03-01"}, {"device_id", nullptr}}}),
       {{"user_phone", test::TEST_PHONE}, {"start_date", "2025-03-01"}}},
      {"get_idle_stats",
       Json::array({{{"device_id", ""}}}),
       {{"user_phone", test::TEST_PHONE}, {"device_id", ""}}},
      {"get_timeline",
       nullptr,
       {{"user_phone", test::TEST_PHONE}, {"start_date", ""}, {"end_date", ""}}},
      {"get_timeline",
       Json::array({{{"start_date", "a"}, {"end_date", "b"}}}),
       {{"user_phone", test::TEST_PHONE}, {"start_date", "a"}, {"end_date", "b"}}},
  };
  for (const auto& c : cases) {
    clear_requests();
    EXPECT_EQ(call(c.op, c.args), (Json{{"success", true}}));
    EXPECT_EQ(only_request().query(), c.want) << c.op << " " << c.args.dump();
  }
}

TEST_F(SettingsOpsTest, PdfPathAndSave) {
  make_api();
  EXPECT_EQ(call("select_pdf_save_path"), (Json{{"success", false}, {"message", "窗口未初始化"}}));
  api_->set_window(&window_);
  EXPECT_EQ(call("select_pdf_save_path"), (Json{{"success", false}, {"message", "用户取消"}}));
  EXPECT_EQ(window_.calls().back(), "dialog:report.pdf");
  window_.set_dialog_answer({""});
  EXPECT_EQ(call("select_pdf_save_path")["message"], "用户取消");
  window_.set_dialog_answer({"/tmp/a.pdf", "/tmp/b.pdf"});
  EXPECT_EQ(call("select_pdf_save_path", Json::array({"周报.pdf"})),
            (Json{{"success", true}, {"path", "/tmp/a.pdf"}}));
  EXPECT_EQ(window_.calls().back(), "dialog:周报.pdf");
  window_.set_failing(true);
  EXPECT_EQ(call("select_pdf_save_path")["message"], "选择路径失败：window failure");

  const std::string target = (tmp_.path() / "out.pdf").string();
  const std::string b64 = base64_encode("%PDF-1.7 report");
  EXPECT_EQ(call("save_pdf_to_path", Json::array({"data:application/pdf;base64," + b64, target})),
            (Json{{"success", true}, {"path", target}}));
  EXPECT_EQ(read_file(target), "%PDF-1.7 report");
  // Each is refused and leaves the file as it was.
  const Json refused[] = {
      Json::array({"QUJDRA", target}),
      Json::array({nullptr, target}),
      Json::array({Json::array({b64}), target}),
      Json::array({b64, ""}),
      Json::array({b64, nullptr}),
      Json::array({b64, target + std::string("\0tail.pdf", 9)}),
      // Joined as bytes: a Windows path would turn the byte into a character.
      Json::array({b64, (tmp_.path() / "bad").string() + "\xff.pdf"}),
  };
  for (const auto& args : refused) {
    const Json bad = call("save_pdf_to_path", args);
    EXPECT_EQ(bad["success"], false) << args.dump();
    EXPECT_TRUE(bad["message"].get<std::string>().starts_with("保存失败：")) << args.dump();
    EXPECT_EQ(read_file(target), "%PDF-1.7 report") << args.dump();
  }
  EXPECT_EQ(call("save_pdf_to_path", Json::array({b64, target + std::string("\0x", 2)}))["message"],
            "保存失败：保存路径无效");
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "bad\xff.pdf"));
}

}  // namespace
}  // namespace qa
