#include <gtest/gtest.h>

#include <sstream>

#include "api/desktop_api/method_table.h"
#include "support/api_fixture.h"
#include "support/eventually.h"

namespace qa {
namespace {

using WindowOpsTest = test::ApiFixture;
using test::eventually;

TEST_F(WindowOpsTest, ClosingOnWindowsHidesLaterWithoutStatusLine) {
  make_api(test::TEST_PHONE, fast_options(PlatformKind::windows));
  api_->set_window(&window_);
  window_.on_closing([this] { return api_->handle_window_closing(); });
  EXPECT_FALSE(window_.request_close());
  EXPECT_FALSE(window_.destroyed());
  EXPECT_TRUE(eventually([&] { return !window_.visible(); }));
  EXPECT_EQ(window_.calls(), std::vector<std::string>{"hide"});
  EXPECT_TRUE(status_texts().empty());
}

TEST_F(WindowOpsTest, ClosingElsewhereHidesAtOnceWithStatusLine) {
  for (PlatformKind platform : {PlatformKind::macos, PlatformKind::other}) {
    make_api(test::TEST_PHONE, fast_options(platform));
    FakeWindow window;
    api_->set_window(&window);
    EXPECT_FALSE(api_->handle_window_closing());
    EXPECT_FALSE(window.visible());
    EXPECT_EQ(status_texts().back(), "窗口已隐藏，可从 Dock 或菜单栏重新打开");
  }
  // A failing window changes nothing of the answer.
  window_.set_failing(true);
  api_->set_window(&window_);
  EXPECT_FALSE(api_->handle_window_closing());
}

TEST_F(WindowOpsTest, QuitAllowsTheCloseAndIsSafeTwice) {
  make_api();
  int tray_stops = 0;
  api_->set_tray([&] { ++tray_stops; });
  api_->set_window(&window_);
  window_.on_closing([this] { return api_->handle_window_closing(); });
  EXPECT_EQ(call("quit_app"), (Json{{"ok", true}}));
  EXPECT_EQ(call("quit_app"), (Json{{"ok", true}}));
  EXPECT_TRUE(window_.destroyed());
  EXPECT_EQ(window_.calls(), std::vector<std::string>{"destroy"});
  EXPECT_EQ(tray_stops, 2);
  EXPECT_TRUE(api_->handle_window_closing());
  EXPECT_TRUE(window_.request_close());
}

TEST_F(WindowOpsTest, ShowAndLogsViewIgnoreAMissingOrFailingWindow) {
  make_api();
  api_->show_window();
  api_->open_logs_view();
  EXPECT_EQ(call("quit_app"), (Json{{"ok", true}}));  // no window, no tray
  make_api();
  api_->set_window(&window_);
  api_->open_logs_view();
  EXPECT_EQ(window_.calls(),
            (std::vector<std::string>{"show", "restore", "eval:window.location.hash = '#/logs'"}));
  window_.set_failing(true);
  api_->show_window();
  api_->open_logs_view();
}

TEST_F(WindowOpsTest, InstallQuitsOnlyAfterAStartedInstaller) {
  make_api();
  api_->set_window(&window_);
  EXPECT_EQ(call("install_update"), (Json{{"success", false}, {"message", "安装包未下载完成"}}));
  EXPECT_FALSE(window_.destroyed());
  download_installer();
  EXPECT_EQ(call("install_update"),
            (Json{{"success", true}, {"message", "安装程序已启动，应用即将关闭"}}));
  EXPECT_EQ(launcher_.launches().size(), 1u);
  EXPECT_TRUE(eventually([&] { return window_.destroyed(); }));
  EXPECT_TRUE(engine().stop_event().is_set());
  EXPECT_TRUE(api_->handle_window_closing());
}

TEST_F(WindowOpsTest, DestroyingTheApiCancelsAPendingQuit) {
  DesktopApiOptions options = fast_options();
  options.timing.quit_delay = std::chrono::hours(1);
  make_api(test::TEST_PHONE, options);
  download_installer();
  EXPECT_EQ(call("install_update")["success"], true);
  api_.reset();
  EXPECT_FALSE(engine().stop_event().is_set());
}

TEST_F(WindowOpsTest, ExposesEveryOperationAndTheTableExplicitly) {
  make_api();
  std::ostringstream console;
  ensure_api_methods_exposed(window_, *api_, console);
  EXPECT_EQ(console.str(), "手动暴露 33 个 API 方法到 window._functions\n");
  const auto names = window_.exposed_names();
  EXPECT_EQ(names.size(), 48u);
  for (const auto m : DESKTOP_API_METHODS) {
    EXPECT_NE(std::find(names.begin(), names.end(), m), names.end()) << m;
  }
  for (const char* extra :
       {"get_idle_stats", "get_timeline", "select_pdf_save_path", "save_pdf_to_path",
        "open_lobster_page", "show_window", "open_logs_view", "get_log_day_timeline", "search_logs",
        "get_week_numbers"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), extra), names.end()) << extra;
  }
  const BridgeAnswer version = window_.call("get_app_version", Json::array());
  EXPECT_TRUE(version.ok);
  EXPECT_EQ(version.result, (Json{{"success", true}, {"version", "1.2.1"}}));
  const BridgeAnswer refused = window_.call("login", Json::array({1, 2}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "login() takes 1 arguments but 2 were given");
}

}  // namespace
}  // namespace qa
