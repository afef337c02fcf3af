#include "app/macos_lifecycle.h"

#include <gtest/gtest.h>

#include <mutex>

#include "backend/platform/fake/fake_window.h"
#include "support/api_fixture.h"

namespace qa {
namespace {

class FakeMacApp final : public MacApplication {
 public:
  int delegate_after = 0;  // answers a delegate from this attempt on; -1 never
  bool replace_fails = false;
  int attempts = 0;
  bool activated = false;
  std::function<bool()> reopen;
  std::function<long()> terminate;

  std::optional<std::string> delegate_class_name() override {
    const int attempt = attempts++;
    if (delegate_after < 0 || attempt < delegate_after) return std::nullopt;
    return "PyWebViewAppDelegate";
  }
  void replace_delegate_handlers(std::function<bool()> on_reopen,
                                 std::function<long()> on_terminate) override {
    if (replace_fails) throw std::runtime_error("class_replaceMethod failed");
    reopen = std::move(on_reopen);
    terminate = std::move(on_terminate);
  }
  void activate_ignoring_other_apps() override { activated = true; }
};

struct Lines {
  std::mutex mu;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mu);
      lines.push_back(line);
    };
  }
};

class MacLifecycleTest : public test::ApiFixture {
 protected:
  MacLifecycleTest() : api(make_api()) {}
  void run(MacApplication* app, const std::string& error = "") {
    MacLifecycleTarget target{&window, &api, [this] { ++tray_stops; }, lines.sink()};
    OwnedThreads t;
    configure_macos_lifecycle(t, app, error, target, {50, std::chrono::milliseconds(0)});
    t.join_all();
  }
  DesktopWebApi& api;
  FakeWindow window;
  Lines lines;
  int tray_stops = 0;
};

TEST_F(MacLifecycleTest, DockClickRestoresTheWindowAndQuitDestroysIt) {
  FakeMacApp app;
  app.delegate_after = 3;
  run(&app);
  EXPECT_EQ(lines.lines,
            (std::vector<std::string>{"macOS 生命周期补丁 — 找到 Delegate 类: PyWebViewAppDelegate",
                                      "macOS 生命周期补丁注入成功"}));
  ASSERT_TRUE(app.reopen && app.terminate);
  window.hide();
  EXPECT_TRUE(app.reopen());
  EXPECT_TRUE(window.visible());
  EXPECT_TRUE(app.activated);

  EXPECT_EQ(app.terminate(), 1);
  EXPECT_TRUE(api.window_close_allowed());
  EXPECT_EQ(tray_stops, 1);
  EXPECT_TRUE(window.destroyed());
  EXPECT_EQ(lines.lines.back(), "接收到退出请求 (Cmd+Q / Dock 右键退出)");
}

TEST_F(MacLifecycleTest, FailuresAreReportedOnTheConsole) {
  FakeMacApp never;
  never.delegate_after = -1;
  run(&never);
  EXPECT_EQ(never.attempts, 50);
  FakeMacApp refusing;
  refusing.replace_fails = true;
  run(&refusing);
  run(nullptr, "no bridge");
  EXPECT_EQ(lines.lines,
            (std::vector<std::string>{
                "超时：无法获取 NSApp.delegate，macOS 生命周期补丁未注入",
                "macOS 生命周期补丁 — 找到 Delegate 类: PyWebViewAppDelegate",
                "macOS 生命周期补丁注入失败: class_replaceMethod failed",
                "缺少 AppKit 桥接组件（no bridge），无法安装 macOS Dock 生命周期钩子"}));

  FakeMacApp app;
  run(&app);
  window.set_failing(true);
  EXPECT_TRUE(app.reopen());
  EXPECT_EQ(app.terminate(), 1);
  EXPECT_EQ(lines.lines[lines.lines.size() - 3].rfind("恢复窗口异常: ", 0), 0u);
  EXPECT_EQ(lines.lines.back().rfind("销毁窗口异常: ", 0), 0u);
}

}  // namespace
}  // namespace qa
