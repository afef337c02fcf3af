// The real Linux tray module under an X server with no status-notifier host (no
// session bus at all, as on a bare X server): it must neither crash nor block, and its
// menu must reach the program.

#ifdef _WIN32
#include <gtest/gtest.h>

TEST(TrayModule, NeedsLinux) {
  GTEST_SKIP() << "needs the Ayatana AppIndicator tray module (Linux)";
}
#else
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/capture/png.h"
#include "backend/platform/fake/fake_registry.h"
#include "backend/platform/loadable_module.h"
#include "core/files.h"
#include "frontend/system_tray/desktop_tray.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

const fs::path kModule = fs::path(QA_BINARY_DIR) / "src" / module_file_name(TRAY_MODULE_NAME);

class TrayModule : public ::testing::Test {
 protected:
  // GLib reads the runtime folder once per process.
  static void SetUpTestSuite() { runtime_ = new test::TempDir; }
  static void TearDownTestSuite() {
    delete runtime_;
    runtime_ = nullptr;
  }

  void SetUp() override {
    if (!fs::exists(kModule)) GTEST_SKIP() << "tray module not built (no ayatana-appindicator)";
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (scripts/with-display)";
    // Before GLib first looks: no bus to find a host on, and our own runtime folder.
    test::set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    test::set_env("XDG_RUNTIME_DIR", runtime_->path().string());
    // No accessibility bus either; GTK's bridge to it leaks when it looks for one.
    test::set_env("NO_AT_BRIDGE", "1");
    module_ = std::make_unique<LoadableModule>(kModule);
    activate_ = module_->function<bool(int)>("qa_tray_module_activate");
    // GLib comes with the module; this runs its main loop as the window module would.
    iterate_ = module_->function<int(void*, int)>("g_main_context_iteration");
    ASSERT_TRUE(activate_ && iterate_) << module_->error();

    DesktopTrayPlatform p;
    p.platform = PlatformKind::other;
    p.assets_dir = QA_SOURCE_DIR "/assets";
    p.registry = &registry_;
    p.load_toolkit = [] { return load_tray_module(kModule); };
    tray_ = std::make_unique<DesktopTray>(
        DesktopTrayPorts{[this] { calls_.push_back("show"); },
                         [this] {
                           calls_.push_back("quit");
                           tray_->stop();
                           if (end_loop_) end_loop_();
                         },
                         [this](const std::string& line) { status_.push_back(line); }},
        std::move(p));
  }

  // What the main loop has queued, without waiting for anything new.
  void pump() {
    for (int i = 0; i < 1000 && iterate_(nullptr, 0); ++i) {
    }
  }

  std::vector<fs::path> icon_files() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(runtime_->path()))
      if (e.is_regular_file()) files.push_back(e.path());
    return files;
  }

  static inline test::TempDir* runtime_ = nullptr;
  FakeRegistry registry_;
  std::unique_ptr<LoadableModule> module_;
  bool (*activate_)(int) = nullptr;
  int (*iterate_)(void*, int) = nullptr;
  std::function<void()> end_loop_;
  std::vector<std::string> calls_;
  std::vector<std::string> status_;
  std::unique_ptr<DesktopTray> tray_;
};

TEST_F(TrayModule, StartsWithoutAHostAndItsMenuReachesTheProgram) {
  tray_->start();
  EXPECT_TRUE(status_.empty()) << status_.front();
  ASSERT_TRUE(tray_->has_icon());
  pump();

  // The icon the indicator reads: the shipped 32-pixel picture.
  const auto files = icon_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "quindle_assistant.png");
  const auto png = read_file(files[0]);
  ASSERT_TRUE(png);
  EXPECT_EQ(decode_png(*png, 4).width, 32);

  ASSERT_TRUE(activate_(0));
  EXPECT_EQ(calls_, std::vector<std::string>{"show"});
  ASSERT_TRUE(activate_(1));
  EXPECT_EQ(calls_, (std::vector<std::string>{"show", "quit"}));
  EXPECT_FALSE(tray_->has_icon());
  // Stopped: the menu does nothing any more.
  activate_(1);
  EXPECT_EQ(calls_.size(), 2u);
  pump();

  // Start-up's clean-up after the loop: the icon and its file go.
  tray_->stop();
  tray_->stop();
  EXPECT_FALSE(activate_(0));
  EXPECT_TRUE(icon_files().empty());
}

TEST_F(TrayModule, APauseFromTheMenuRebuildsTheMenuOnceTheActionHasReturned) {
  DesktopTrayPlatform p;
  p.platform = PlatformKind::other;
  p.assets_dir = QA_SOURCE_DIR "/assets";
  p.registry = &registry_;
  p.load_toolkit = [] { return load_tray_module(kModule); };
  bool paused = false;
  DesktopTray tray({[] {}, [] {}, [this](const std::string& line) { status_.push_back(line); },
                    [&](const std::string& length) {
                      calls_.push_back(length);
                      paused = length != "off";
                    },
                    [&] { return paused; }, [] { return std::string("尚未截图"); }},
                   std::move(p));
  tray.start();
  ASSERT_TRUE(tray.has_icon());
  pump();
  ASSERT_TRUE(activate_(2));  // "暂停 1 小时"
  EXPECT_EQ(calls_, std::vector<std::string>{"1h"});
  pump();
  EXPECT_FALSE(activate_(3)) << "paused: 显示窗口, 恢复记录, 退出程序";
  ASSERT_TRUE(activate_(1));  // "恢复记录"
  EXPECT_EQ(calls_, (std::vector<std::string>{"1h", "off"}));
  pump();
  EXPECT_TRUE(activate_(4));  // the pause items are back
  tray.stop();
  pump();
}

// As in the program: the menu's quit arrives inside the running main loop, stops the
// tray there and ends the loop (the window's destruction does that), without a hang.
TEST_F(TrayModule, QuitFromTheMenuInsideTheRunningLoopEndsIt) {
  using Loop = void;
  auto loop_new = module_->function<Loop*(void*, int)>("g_main_loop_new");
  auto loop_run = module_->function<void(Loop*)>("g_main_loop_run");
  auto loop_quit = module_->function<void(Loop*)>("g_main_loop_quit");
  auto loop_unref = module_->function<void(Loop*)>("g_main_loop_unref");
  auto idle_add = module_->function<unsigned(int (*)(void*), void*)>("g_idle_add");
  ASSERT_TRUE(loop_new && loop_run && loop_quit && loop_unref && idle_add) << module_->error();
  Loop* loop = loop_new(nullptr, 0);
  end_loop_ = [&] { loop_quit(loop); };

  tray_->start();
  ASSERT_TRUE(tray_->has_icon());
  // The user picks "退出程序" while the loop runs.
  idle_add(
      [](void* activate) {
        (*static_cast<bool (**)(int)>(activate))(1);
        return 0;
      },
      &activate_);
  loop_run(loop);
  loop_unref(loop);
  EXPECT_EQ(calls_, std::vector<std::string>{"quit"});
  EXPECT_FALSE(tray_->has_icon());
  tray_->stop();
  EXPECT_TRUE(icon_files().empty());
}

TEST_F(TrayModule, TheProgramFindsTheModuleBesideItself) {
  EXPECT_NE(load_host_tray_toolkit(kModule.parent_path()).toolkit, nullptr);
  test::TempDir empty;
  const TrayToolkitLoad none = load_host_tray_toolkit(empty.path());
  EXPECT_EQ(none.toolkit, nullptr);
  EXPECT_EQ(none.name, "ayatana-appindicator");
  EXPECT_NE(none.error.find(empty.path().string()), std::string::npos) << none.error;
}

TEST_F(TrayModule, AModuleOfAnotherVersionIsRefused) {
  auto* factory = module_->function<TrayModuleFactory>(TRAY_MODULE_FACTORY);
  ASSERT_NE(factory, nullptr) << module_->error();
  std::string error;
  EXPECT_EQ(factory(TRAY_MODULE_ABI + 1, &error), nullptr);
  EXPECT_NE(error.find("版本不符"), std::string::npos) << error;
}

// quit_app from the page runs on a worker thread: the icon goes at once, and GTK's
// objects are let go on the main thread by the final clean-up.
TEST_F(TrayModule, StopFromAnotherThreadHidesAndTheMainThreadLetsGo) {
  tray_->start();
  ASSERT_TRUE(tray_->has_icon());
  std::thread([this] { tray_->stop(); }).join();
  EXPECT_FALSE(tray_->has_icon());
  pump();
  activate_(0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(icon_files().size(), 1u);
  tray_->stop();
  EXPECT_FALSE(activate_(0));
  EXPECT_TRUE(icon_files().empty());
}

}  // namespace
}  // namespace qa
#endif  // _WIN32
