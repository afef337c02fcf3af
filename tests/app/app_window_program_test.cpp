// The real program with its window as an app window of Debian's Chromium under the
// test's X server, against both stand-ins: the front end (a test page served by the
// program's own browser mode) calls the API through the bridge, the browser's end is
// the window's close, a second start opens a new window, quit closes it and the
// private profile goes.

#ifdef _WIN32
#include <gtest/gtest.h>

TEST(AppWindowProgramTest, NeedsLinux) {
  GTEST_SKIP() << "needs Chromium under an X server (Linux); Windows runs the installer test";
}
#else
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/program_checks.h"
#include "app/program_root.h"
#include "app/site_page.h"
#include "core/files.h"
#include "core/text.h"
#include "support/engine_standins.h"
#include "support/eventually.h"
#include "support/program_process.h"
#include "support/standin_process.h"
#include "support/x_windows.h"

namespace qa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "OrvessaAI日报助手";
constexpr const char* kChromium = "/usr/bin/chromium";
// A browser and the program under a shared X server.
constexpr auto WINDOW_WAIT = 90s;

std::vector<std::string> profiles_in(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().filename().string().starts_with("quindle_assistant-window-")) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

TEST(AppWindowProgramTest, TheFrontEndRunsInChromiumsAppWindowWhichClosesReopensAndQuits) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "needs Debian's chromium";
  test::XWindows x;
  ASSERT_TRUE(x.ok()) << "needs an X display (scripts/with-display)";
  test::StandinOptions options;
  options.seed = test::bound_device_seed("app-window-ark-key-1234",
                                         {{"interval_sec", 3600}, {"mouse_idle_cycles", 500}});
  options.ark_api_key = "app-window-ark-key-1234";
  test::Standins standins(options);
  test::ProgramRoot root;
  // What the program starts is recorded, and the browser's console; the sandbox needs a
  // user other than root.
  const fs::path arguments = root.dir.path() / "browser-arguments";
  const fs::path console_log = root.dir.path() / "browser-console";
  test::SitePage page(root.dir.path() / "webui" / "dist", console_log);
  // The app window takes its title from the page.
  std::string front_end = test::SitePage::html();
  front_end.replace(front_end.find("<title>bridge</title>"), 21,
                    std::string("<title>") + kTitle + "</title>");
  root.add_front_end(front_end);
  write_file(root.dir.path() / "user_config.json", dump_pretty({{"phone", test::kPhone}}));
  const fs::path temp = root.dir.path() / "tmp";
  fs::create_directories(temp);
  const fs::path browser = root.dir.path() / "chromium";
  write_file(
      browser,
      "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + arguments.string() + "'\necho --- >>'" +
          arguments.string() + "'\nexec " + kChromium +
          " --no-sandbox --disable-gpu --password-store=basic --enable-logging=stderr \"$@\" 2>>'" +
          console_log.string() + "'\n");
  fs::permissions(browser, fs::perms::owner_all);
  auto env = root.env(&standins);
  env["WEXMOOR_APP_BROWSER"] = browser.string();
  env["TMPDIR"] = temp.string();
  env["ASAN_OPTIONS"] = "detect_leaks=0";

  test::ProgramProcess program(test::main_program(), {"--app-window"}, env);
  const Json ready = page.take_kind("ready");
  ASSERT_FALSE(ready.is_null()) << program.transcript();
  EXPECT_EQ(ready["transport"], "browser");
  EXPECT_TRUE(program.has_line("窗口使用浏览器应用窗口：" + browser.string()));
  EXPECT_TRUE(program.has_line("无法检测屏幕分辨率，使用默认窗口大小 1320x860"));

  // Logged in from the start, and the calls pass the bridge.
  Json status = page.call("check_login_status");
  EXPECT_EQ(status["result"]["is_logged_in"], true) << status.dump();
  EXPECT_EQ(status["result"]["user"]["phone"], test::kPhone);
  Json dashboard = page.call("get_dashboard");
  EXPECT_EQ(dashboard["result"]["user"]["phone"], test::kPhone) << dashboard.dump();
  Json bad = page.call("get_log_calendar", Json::array({1, 2, 3}));
  EXPECT_EQ(bad["error"], "get_log_calendar() takes 1 arguments but 3 were given");

  const std::vector<std::string> profiles = profiles_in(temp);
  ASSERT_EQ(profiles.size(), 1u);
  const std::vector<std::string> args = split(read_file(arguments).value_or(""), '\n');
  ASSERT_GE(args.size(), 5u);
  EXPECT_TRUE(args[0].starts_with("--app=http://127.0.0.1:")) << args[0];
  EXPECT_EQ(args[1], "--user-data-dir=" + profiles[0]);
  EXPECT_EQ(args[2], "--no-first-run");
  EXPECT_EQ(args[3], "--no-default-browser-check");
  EXPECT_EQ(args[4], "--window-size=1320,860");

  unsigned long window = 0;
  ASSERT_TRUE(test::eventually([&] { return (window = x.find(kTitle)) != 0; }, WINDOW_WAIT));
  EXPECT_TRUE(test::eventually([&] { return x.viewable(window); }, WINDOW_WAIT));
  test::keep_screenshot("app-window.png");

  // The user closes the window: the browser ends, the program stays behind.
  x.request_close(window);
  EXPECT_TRUE(program.wait_for_line("窗口已隐藏，可从 Dock 或菜单栏重新打开", WINDOW_WAIT))
      << program.transcript();
  EXPECT_FALSE(program.wait(0ms).has_value());

  // A second start opens a new window on a fresh page, and the program records on.
  test::ProgramProcess second(test::main_program(), {}, env);
  EXPECT_EQ(second.wait(60s), 0) << second.transcript();
  ASSERT_FALSE(page.take_kind("ready").is_null()) << program.transcript();
  const long long before = test::count_records(standins.db_file());
  EXPECT_EQ(page.call("capture_now")["result"]["ok"], true);
  EXPECT_TRUE(test::eventually([&] { return test::count_records(standins.db_file()) > before; },
                               WINDOW_WAIT))
      << program.transcript();

  // Quit closes the window, and the run's profile goes with the program.
  page.push({{"id", 0}, {"op", "quit_app"}, {"args", Json::array()}});
  EXPECT_EQ(program.wait(60s), 0) << program.transcript();
  EXPECT_TRUE(profiles_in(temp).empty());
  EXPECT_TRUE(test::eventually([&] { return x.find(kTitle) == 0; }, WINDOW_WAIT));
}

}  // namespace
}  // namespace qa
#endif  // _WIN32
