#include "frontend/system_tray/desktop_tray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/capture/tray_icon_image.h"
#include "backend/platform/fake/fake_appkit.h"
#include "backend/platform/fake/fake_registry.h"
#include "backend/platform/fake/fake_tray.h"

namespace qa {
namespace {

// A program around the tray: its window calls and status lines, and a quit that stops
// the tray as quit_app does.
struct Program {
  explicit Program(PlatformKind platform, bool own_loop = false)
      : toolkit(std::make_shared<FakeTrayToolkit>(own_loop)) {
    DesktopTrayPlatform p;
    p.platform = platform;
    p.assets_dir = "/nonexistent/assets";
    p.registry = &registry;
    p.load_appkit = [this] { return appkit_load; };
    p.load_toolkit = [this] {
      ++toolkit_loads;
      return toolkit_load ? *toolkit_load : TrayToolkitLoad{"fake-tray", toolkit, ""};
    };
    tray = std::make_unique<DesktopTray>(
        DesktopTrayPorts{[this] { calls.push_back("show"); },
                         [this] {
                           calls.push_back("quit");
                           tray->stop();
                         },
                         [this](const std::string& line) { status.push_back(line); }},
        std::move(p));
  }

  FakeRegistry registry;
  FakeAppKit appkit;
  AppKitLoad appkit_load{&appkit, ""};
  std::shared_ptr<FakeTrayToolkit> toolkit;
  std::optional<TrayToolkitLoad> toolkit_load;
  int toolkit_loads = 0;
  std::vector<std::string> calls;
  std::vector<std::string> status;
  std::unique_ptr<DesktopTray> tray;
};

TEST(DesktopTray, TrayIconCarriesNameImageTitleAndMenu) {
  Program program(PlatformKind::other);
  program.tray->start();
  EXPECT_TRUE(program.tray->has_icon());
  EXPECT_FALSE(program.tray->has_mac_status_bar());
  EXPECT_TRUE(program.status.empty());
  const auto created = program.toolkit->created();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].name, "quindle_assistant");
  EXPECT_EQ(created[0].title, "OrvessaAI日报助手");
  EXPECT_EQ(created[0].image, draw_fallback_tray_icon());
  ASSERT_EQ(created[0].menu.size(), 2u);
  EXPECT_EQ(created[0].menu[0].title, "显示窗口");
  EXPECT_EQ(created[0].menu[1].title, "退出程序");
}

TEST(DesktopTray, PauseFromTheMenuChangesTheMenuAndTheTooltip) {
  FakeRegistry registry;
  auto toolkit = std::make_shared<FakeTrayToolkit>(false);
  DesktopTrayPlatform p;
  p.platform = PlatformKind::other;
  p.assets_dir = "/nonexistent/assets";
  p.registry = &registry;
  p.load_toolkit = [toolkit] { return TrayToolkitLoad{"fake-tray", toolkit, ""}; };
  std::vector<std::string> asked;
  bool paused = false;
  DesktopTray tray(
      {[] {}, [] {}, [](const std::string&) {},
       [&](const std::string& length) {
         asked.push_back(length);
         paused = length != "off";
       },
       [&] { return paused; },
       [&] { return paused ? std::string("已暂停，至 10:45") : "上次截图 10:28，下次 10:30"; }},
      std::move(p));
  tray.start();
  EXPECT_EQ(toolkit->created().at(0).title, "OrvessaAI日报助手\n上次截图 10:28，下次 10:30");
  EXPECT_EQ(toolkit->menu_titles(),
            (std::vector<std::string>{"显示窗口", "暂停 15 分钟", "暂停 1 小时", "暂停到明天",
                                      "暂停直到恢复", "退出程序"}));
  ASSERT_TRUE(toolkit->click(1));
  EXPECT_EQ(asked, std::vector<std::string>{"15m"});
  EXPECT_EQ(toolkit->tooltip(), "OrvessaAI日报助手\n已暂停，至 10:45");
  EXPECT_EQ(toolkit->menu_titles(), (std::vector<std::string>{"显示窗口", "恢复记录", "退出程序"}));
  ASSERT_TRUE(toolkit->click(1));
  EXPECT_EQ(asked, (std::vector<std::string>{"15m", "off"}));
  EXPECT_EQ(toolkit->menu_titles().size(), 6u);
  tray.stop();
  tray.refresh();  // after stop: nothing to refresh, no failure
}

TEST(DesktopTray, MenuShowsAndQuitsAndQuitStopsTheTrayFromInside) {
  Program program(PlatformKind::other);
  program.tray->start();
  ASSERT_TRUE(program.toolkit->click(0));
  ASSERT_TRUE(program.toolkit->click(1));
  EXPECT_EQ(program.calls, (std::vector<std::string>{"show", "quit"}));
  EXPECT_FALSE(program.tray->has_icon());
  // Stopped, but not destroyed under its own action; a click now does nothing.
  EXPECT_EQ(program.toolkit->stats().stop_calls, 1);
  EXPECT_EQ(program.toolkit->stats().destroyed_in_action, 0);
  EXPECT_FALSE(program.toolkit->click(0));
  // Start-up's final clean-up, and again.
  program.tray->stop();
  program.tray->stop();
  EXPECT_EQ(program.toolkit->stats().destroyed, 1);
  EXPECT_EQ(program.toolkit->stats().stop_calls, 1);
}

TEST(DesktopTray, StopTwiceAndBeforeStartDoNothing) {
  Program never_started(PlatformKind::other);
  never_started.tray->stop();
  Program program(PlatformKind::other);
  program.tray->start();
  program.tray->stop();
  program.tray->stop();
  EXPECT_FALSE(program.tray->has_icon());
  EXPECT_EQ(program.toolkit->stats().stop_calls, 1);
  EXPECT_EQ(program.toolkit->stats().destroyed, 1);
}

TEST(DesktopTray, WithoutAToolkitTheProgramRunsOnWithAStatusLine) {
  struct Case {
    TrayToolkitLoad load;
    std::optional<std::string> create_failure;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"ayatana-appindicator", nullptr, "libayatana-appindicator3.so.1: cannot open"},
       std::nullopt,
       "系统托盘未启用，未能加载 ayatana-appindicator：libayatana-appindicator3.so.1: cannot open"},
      {{"ayatana-appindicator", nullptr, ""},
       std::nullopt,
       "系统托盘未启用，未能加载 ayatana-appindicator"},
      {{},
       std::string("GTK 无法连接到图形界面"),
       "系统托盘未启用，未能加载 fake-tray：GTK 无法连接到图形界面"},
  };
  for (const Case& c : cases) {
    Program program(PlatformKind::windows);
    if (c.load.name.empty()) {
      program.toolkit->fail_creation(c.create_failure);
    } else {
      program.toolkit_load = c.load;
    }
    program.tray->start();
    EXPECT_FALSE(program.tray->has_icon());
    EXPECT_EQ(program.status, std::vector<std::string>{c.line});
    program.tray->stop();
  }
}

TEST(DesktopTray, AModuleThatCannotBeUsedGivesTheLoaderMessage) {
  struct Case {
    const char* path;
    const char* says;
  };
#ifdef _WIN32
  // Windows' loader names neither the missing file nor the missing entry.
  const Case cases[] = {{"C:\\nonexistent\\quindle_tray_appindicator.dll", ""},
                        {"kernel32.dll", ""}};
#else
  const Case cases[] = {{"/nonexistent/quindle_tray_appindicator.so", "/nonexistent/"},
                        {"libm.so.6", "quindle_tray_toolkit_create"}};
#endif
  for (const Case& c : cases) {
    Program program(PlatformKind::other);
    program.toolkit_load = load_tray_module(c.path);
    program.tray->start();
    EXPECT_FALSE(program.tray->has_icon());
    ASSERT_EQ(program.status.size(), 1u);
    EXPECT_TRUE(program.status[0].starts_with("系统托盘未启用，未能加载 ayatana-appindicator："))
        << program.status[0];
    EXPECT_NE(program.status[0].find(c.says), std::string::npos) << program.status[0];
  }
}

TEST(DesktopTray, OnMacTheStatusBarComesFirst) {
  Program program(PlatformKind::macos);
  program.tray->start();
  EXPECT_TRUE(program.tray->has_mac_status_bar());
  EXPECT_FALSE(program.tray->has_icon());
  EXPECT_EQ(program.toolkit_loads, 0);
  EXPECT_TRUE(program.status.empty());
  ASSERT_EQ(program.appkit.status_items.size(), 1u);
  EXPECT_EQ(program.appkit.status_items[0].title, "OrvessaAI");

  program.appkit.click(0);
  program.appkit.click(1);
  EXPECT_EQ(program.calls, (std::vector<std::string>{"show", "quit"}));
  EXPECT_FALSE(program.tray->has_mac_status_bar());
  EXPECT_TRUE(program.appkit.status_items[0].removed);
  program.tray->stop();
  program.tray->stop();
}

TEST(DesktopTray, OnMacAFailedStatusBarFallsBackToTheTray) {
  Program no_appkit(PlatformKind::macos);
  no_appkit.appkit_load = {nullptr, "找不到 AppKit"};
  no_appkit.tray->start();
  EXPECT_EQ(no_appkit.status,
            std::vector<std::string>{"macOS 菜单栏启动失败：缺少 AppKit 桥接：找不到 AppKit"});
  EXPECT_TRUE(no_appkit.tray->has_icon());

  Program broken(PlatformKind::macos);
  broken.appkit.status_item_fails = true;
  broken.tray->start();
  EXPECT_EQ(broken.status, std::vector<std::string>{"macOS 菜单栏启动失败：status bar failure"});
  EXPECT_TRUE(broken.tray->has_icon());
  EXPECT_FALSE(broken.tray->has_mac_status_bar());
}

}  // namespace
}  // namespace qa
