// The real program with its real window under the test's X server, against both
// stand-ins. A test page, served as the development front end, runs the calls the test
// hands it through window.desktopApi and posts back what it got.

#ifdef _WIN32
#include <gtest/gtest.h>

TEST(WindowProgramTest, NeedsLinux) {
  GTEST_SKIP() << "needs the GTK window module under an X server (Linux)";
}
#else
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/page_server.h"
#include "app/program_checks.h"
#include "app/program_root.h"
#include "backend/capture/png.h"
#include "backend/platform/screen.h"
#include "core/files.h"
#include "support/engine_standins.h"
#include "support/eventually.h"
#include "support/process_tree.h"
#include "support/program_process.h"
#include "support/scripted_server.h"
#include "support/standin_process.h"
#include "support/temp_dir.h"
#include "support/x_windows.h"

namespace qa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "OrvessaAI日报助手";
// A real program and window under a shared X server: slower than the engine alone.
constexpr auto WINDOW_WAIT = 60s;

// A page of another origin: it must find no bridge, and the channel must refuse it.
constexpr const char* kForeignPage = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const channel = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.qaBridge;
  let refused = '';
  if (channel) {
    try { await channel.postMessage({token: 'guess', op: 'get_app_version', args: []}); }
    catch (e) { refused = e.message; }
  }
  await fetch('/result', {method: 'POST', body: JSON.stringify(
      {kind: 'foreign', api: typeof window.desktopApi, channel: !!channel, refused})});
  location.href = new URLSearchParams(location.search).get('back');
})();
</script>)";

TEST(WindowProgramTest, PageCallsTheApiThroughTheBridgeAndTheWindowHidesAndQuits) {
  test::XWindows x;
  ASSERT_TRUE(x.ok()) << "needs an X display (scripts/with-display)";
  test::StandinOptions options;
  options.seed = test::bound_device_seed("window-test-ark-key-1234",
                                         {{"interval_sec", 10}, {"mouse_idle_cycles", 500}});
  options.ark_api_key = "window-test-ark-key-1234";
  test::Standins standins(options);
  test::PageServer page(test::bridge_test_page(""));
  test::PageServer foreign(kForeignPage);
  test::ProgramRoot root;
  auto env = root.env(&standins);
  env["WEXMOOR_WEBVIEW_DEV_SERVER_URL"] = page.url("/test.html");
  // LeakSanitizer's exit scan crashes on the web engine's threads; memory errors are
  // still caught, and the headless runs below keep the leak check.
  env["ASAN_OPTIONS"] = "detect_leaks=0";

  test::ProgramProcess program(test::main_program(), {}, env);
  const Json ready = page.take_kind("ready");
  ASSERT_FALSE(ready.is_null()) << program.transcript();
  EXPECT_EQ(ready["transport"], "window");
  ASSERT_TRUE(ready["names"].is_array());
  EXPECT_EQ(ready["names"].size(), 48u) << ready["names"].dump();
  EXPECT_TRUE(program.has_line("手动暴露 33 个 API 方法到 window._functions"));
  EXPECT_TRUE(program.has_line(std::string(kTitle) + " WebView 桌面窗口已启动，前端入口：" +
                               page.url("/test.html")));
  EXPECT_TRUE(program.has_line("无法检测屏幕分辨率，使用默认窗口大小 1320x860"));

  Json status = page.call("check_login_status");
  EXPECT_EQ(status["result"]["is_logged_in"], false) << status.dump();
  EXPECT_EQ(status["result"]["device_id"], test::kDeviceId);
  Json login = page.call("login", Json::array({{{"phone", test::kPhone}}}));
  EXPECT_EQ(login["result"],
            (Json{{"success", true}, {"message", "登录成功"}, {"need_bind_device", false}}))
      << login.dump();
  Json dashboard = page.call("get_dashboard");
  EXPECT_EQ(dashboard["result"]["user"]["phone"], test::kPhone) << dashboard.dump();
  Json calendar = page.call("get_log_calendar");
  EXPECT_EQ(calendar["result"]["days"].size() % 7, 0u) << calendar.dump();
  Json bad = page.call("get_log_calendar", Json::array({1, 2, 3}));
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(bad["name"], "Error");
  EXPECT_EQ(bad["error"], "get_log_calendar() takes 1 arguments but 3 were given");
  Json unknown = page.call("no_such_operation");
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_EQ(unknown["name"], "TypeError") << "the bridge has no such function";
  test::keep_screenshot("window.png");

  // Another origin in the same window gets no bridge, and its messages are refused.
  page.push({{"navigate", foreign.url("/test.html?back=" + page.url("/test.html"))}});
  const Json stranger = foreign.take_kind("foreign");
  EXPECT_EQ(stranger["api"], "undefined") << stranger.dump();
  EXPECT_EQ(stranger["refused"], stranger["channel"] == true ? "拒绝：页面来源不受信任" : "");
  ASSERT_FALSE(page.take_kind("ready").is_null()) << "back on the front end";

  // Closing hides the window; the program records on behind it.
  const unsigned long window = x.find(kTitle);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(x.viewable(window));
  x.request_close(window);
  EXPECT_TRUE(program.wait_for_line("窗口已隐藏，可从 Dock 或菜单栏重新打开"))
      << program.transcript();
  EXPECT_TRUE(test::eventually([&] { return !x.viewable(window); }, WINDOW_WAIT));
  const long long before = test::count_records(standins.db_file());
  EXPECT_EQ(page.call("capture_now")["result"]["ok"], true);
  EXPECT_TRUE(test::eventually([&] { return test::count_records(standins.db_file()) > before; },
                               WINDOW_WAIT))
      << program.transcript();
  EXPECT_FALSE(program.wait(0ms).has_value());

  // A second start brings the first copy's window back and leaves.
  test::ProgramProcess second(test::main_program(), {}, env);
  EXPECT_EQ(second.wait(30s), 0) << second.transcript();
  EXPECT_TRUE(second.lines().empty()) << second.transcript();
  EXPECT_TRUE(test::eventually([&] { return x.viewable(window); }, WINDOW_WAIT));

  // The window goes with the quit, and the answer with it.
  page.push({{"id", 0}, {"op", "quit_app"}, {"args", Json::array()}});
  EXPECT_EQ(program.wait(60s), 0) << program.transcript();
}

TEST(WindowProgramTest, AStartDuringAQuitWaitsAndEndsWithOneCopyAndItsWindowShown) {
  test::XWindows x;
  ASSERT_TRUE(x.ok()) << "needs an X display (scripts/with-display)";
  test::StandinOptions options;
  options.seed = test::bound_device_seed("quit-window-ark-key-1234");
  test::Standins standins(options);
  // The model holds its answer a while: the quitting copy waits for that analysis.
  test::ScriptedServer ark(test::delayed(test::Response::json(200, "{}"), 3s));
  test::PageServer page(test::bridge_test_page(""));
  test::ProgramRoot root;
  auto env = root.logged_in_env_with_model(standins, ark.ca_file(), ark.url("/api/v3/responses"));
  env["WEXMOOR_WEBVIEW_DEV_SERVER_URL"] = page.url("/test.html");
  env["ASAN_OPTIONS"] = "detect_leaks=0";  // as above: the web engine's threads

  test::ProgramProcess first(test::main_program(), {}, env);
  ASSERT_FALSE(page.take_kind("ready").is_null()) << first.transcript();
  EXPECT_EQ(page.call("capture_now")["result"]["ok"], true);
  ASSERT_TRUE(ark.wait_for_requests(1, WINDOW_WAIT)) << first.transcript();
  page.push({{"id", 0}, {"op", "quit_app"}, {"args", Json::array()}});
  ASSERT_TRUE(test::eventually([&] { return x.find(kTitle) == 0; }, WINDOW_WAIT))
      << "the first copy's window is gone while its analysis runs";
  test::ProgramProcess second(test::main_program(), {}, env);
  EXPECT_EQ(first.wait(WINDOW_WAIT), 0) << first.transcript();
  ASSERT_FALSE(page.take_kind("ready").is_null()) << second.transcript();
  EXPECT_EQ(second.lines().at(0), "上一个实例正在退出，请稍候…") << second.transcript();
  const unsigned long window = x.find(kTitle);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(test::eventually([&] { return x.viewable(window); }, WINDOW_WAIT));
  page.push({{"id", 0}, {"op", "quit_app"}, {"args", Json::array()}});
  EXPECT_EQ(second.wait(WINDOW_WAIT), 0) << second.transcript();
}

TEST(WindowProgramTest, AMissingWindowModuleEndsTheStartWithTwoLinesBeforeTheEngineStarts) {
  test::ProgramRoot root;
  auto env = root.env(nullptr);
  env["WEXMOOR_WINDOW_MODULE"] = (root.dir.path() / "no_such_module.so").string();
  // Nor a browser for an app window.
  env["WEXMOOR_APP_BROWSER"] = (root.dir.path() / "no_such_browser").string();
  test::ProgramProcess program(test::main_program(), {}, env);
  EXPECT_EQ(program.wait(30s), 1) << program.transcript();
  const auto lines = program.lines();
  ASSERT_EQ(lines.size(), 3u) << program.transcript();
  EXPECT_EQ(lines[0], "当前平台未做完整托盘/多屏适配： linux");
  EXPECT_EQ(lines[1].rfind("WebView 窗口组件未安装，无法启动桌面 WebView：", 0), 0u);
  EXPECT_NE(lines[1].find("no_such_module.so"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("libwebkit2gtk-4.1-0"), std::string::npos) << lines[2];
  EXPECT_FALSE(fs::exists(root.dir.path() / "log")) << "no engine activity yet";
}

// Processes under root (itself included) whose name is `name`.
int processes_named(int root, const std::string& name) {
  int found = 0;
  for (int pid : test::process_tree(root)) found += test::process_name(pid) == name ? 1 : 0;
  return found;
}

// The GL driver's libraries a process has mapped (Mesa's drivers and the LLVM they link).
std::vector<std::string> gl_driver_mappings(int pid) {
  std::vector<std::string> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash);
    const bool driver = file.find("_dri.so") != std::string::npos ||
                        file.find("libLLVM") != std::string::npos ||
                        file.find("libGLX_mesa") != std::string::npos;
    if (driver && std::find(found.begin(), found.end(), file) == found.end()) found.push_back(file);
  }
  return found;
}

TEST(WindowProgramTest, AWindowHiddenAWhileLetsItsPageGoAndShowsItAgainWhereItWas) {
  test::XWindows x;
  ASSERT_TRUE(x.ok()) << "needs an X display (scripts/with-display)";
  test::StandinOptions options;
  options.seed = test::bound_device_seed("release-window-ark-key-1234");
  test::Standins standins(options);
  test::PageServer page(test::bridge_test_page(""));
  test::ProgramRoot root;
  auto env = root.env(&standins);
  env["WEXMOOR_WEBVIEW_DEV_SERVER_URL"] = page.url("/test.html");
  env["ASAN_OPTIONS"] = "detect_leaks=0";  // as above: the web engine's threads

  test::ProgramProcess program(test::main_program(), {}, env);
  ASSERT_FALSE(page.take_kind("ready").is_null()) << program.transcript();
  const std::string where = page.url("/test.html?view=logs");
  page.push({{"navigate", where}});
  ASSERT_EQ(page.take_kind("ready")["href"], where);
  const unsigned long window = x.find(kTitle);
  ASSERT_NE(window, 0u);
  const int web = static_cast<int>(program.pid());
  EXPECT_GE(processes_named(web, "WebKitWebProces"), 1);
  // The page is drawn without the GPU: only the web process has a GL display.
  EXPECT_EQ(gl_driver_mappings(web), std::vector<std::string>{});

  x.request_close(window);
  EXPECT_TRUE(
      test::eventually([&] { return processes_named(web, "WebKitWebProces") == 0; }, WINDOW_WAIT))
      << "the hidden window keeps its web process";
  EXPECT_EQ(processes_named(web, "WebKitNetworkPr"), 0);

  test::ProgramProcess second(test::main_program(), {}, env);
  EXPECT_EQ(second.wait(30s), 0) << second.transcript();
  EXPECT_TRUE(test::eventually([&] { return x.viewable(window); }, WINDOW_WAIT));
  const Json again = page.take_kind("ready");
  EXPECT_EQ(again["href"], where) << program.transcript();
  EXPECT_EQ(page.call("get_app_version")["ok"], true) << "the page built anew has its bridge";

  page.push({{"id", 0}, {"op", "quit_app"}, {"args", Json::array()}});
  EXPECT_EQ(program.wait(60s), 0) << program.transcript();
}

TEST(WindowProgramTest, WithoutABuiltFrontEndTheStartEndsWithThreeLinesOnStandardError) {
  for (const char* dev_server : {"", "  \t "}) {
    SCOPED_TRACE(std::string("dev server '") + dev_server + "'");
    test::ProgramRoot root;
    auto env = root.env(nullptr);
    if (*dev_server != '\0') env["WEXMOOR_WEBVIEW_DEV_SERVER_URL"] = dev_server;
    test::ProgramProcess program(test::main_program(), {}, env);
    EXPECT_EQ(program.wait(60s), 1) << program.transcript();
    const auto err = program.stderr_lines();
    ASSERT_EQ(err.size(), 3u) << program.transcript();
    EXPECT_EQ(err[0], "未找到前端构建产物：webui/dist/index.html");
    EXPECT_NE(err[1].find("npm"), std::string::npos);
    EXPECT_EQ(err[2].rfind("开发模式可设置环境变量 WEXMOOR_WEBVIEW_DEV_SERVER_URL=", 0), 0u);
  }
}

}  // namespace
}  // namespace qa
#endif  // _WIN32
