// The tray toolkit's icon runs its own loop on a thread of the tray's; its menu
// actions run there and may stop the tray from inside.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/platform/fake/fake_registry.h"
#include "backend/platform/fake/fake_tray.h"
#include "frontend/system_tray/desktop_tray.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;

struct Program {
  Program() {
    DesktopTrayPlatform p;
    p.platform = PlatformKind::windows;
    p.assets_dir = "/nonexistent/assets";
    p.registry = &registry;
    p.load_toolkit = [this] { return TrayToolkitLoad{"fake-tray", toolkit, ""}; };
    tray = std::make_unique<DesktopTray>(
        DesktopTrayPorts{[this] { record("show"); },
                         [this] {
                           record("quit");
                           tray->stop();
                         },
                         [this](const std::string& line) { record(line); }},
        std::move(p));
  }
  void record(const std::string& call) {
    std::lock_guard lock(mu);
    calls.push_back(call);
  }
  std::vector<std::string> recorded() {
    std::lock_guard lock(mu);
    return calls;
  }

  FakeRegistry registry;
  std::shared_ptr<FakeTrayToolkit> toolkit = std::make_shared<FakeTrayToolkit>(true);
  std::mutex mu;
  std::vector<std::string> calls;
  std::unique_ptr<DesktopTray> tray;
};

TEST(DesktopTrayThreaded, QuitFromTheMenuStopsTheLoopFromInsideIt) {
  Program program;
  program.tray->start();
  ASSERT_TRUE(program.toolkit->wait_running(test::scaled(10s)));
  ASSERT_TRUE(program.toolkit->click(0));
  ASSERT_TRUE(program.toolkit->click(1));
  ASSERT_TRUE(program.toolkit->wait_loop_ended(test::scaled(10s)));
  EXPECT_EQ(program.recorded(), (std::vector<std::string>{"show", "quit"}));
  const auto stats = program.toolkit->stats();
  ASSERT_TRUE(stats.loop_thread);
  EXPECT_NE(*stats.loop_thread, std::this_thread::get_id());
  for (auto id : stats.action_threads) EXPECT_EQ(id, *stats.loop_thread);
  EXPECT_FALSE(program.tray->has_icon());
  // Start-up's clean-up joins the loop thread and only then lets the icon go.
  program.tray->stop();
  EXPECT_EQ(program.toolkit->stats().destroyed, 1);
  EXPECT_EQ(program.toolkit->stats().destroyed_in_action, 0);
  program.tray->stop();
}

TEST(DesktopTrayThreaded, StopsFromOtherThreadsEndTheLoopAndLeaveTheIconToTheStartThread) {
  Program program;
  program.tray->start();
  ASSERT_TRUE(program.toolkit->wait_running(test::scaled(10s)));
  std::vector<std::thread> stoppers;
  for (int i = 0; i < 4; ++i) stoppers.emplace_back([&] { program.tray->stop(); });
  for (auto& t : stoppers) t.join();
  EXPECT_TRUE(program.toolkit->wait_loop_ended(test::scaled(10s)));
  EXPECT_FALSE(program.tray->has_icon());
  EXPECT_EQ(program.toolkit->stats().stop_calls, 1);
  EXPECT_EQ(program.toolkit->stats().destroyed, 0);
  program.tray->stop();
  EXPECT_EQ(program.toolkit->stats().destroyed, 1);
}

TEST(DesktopTrayThreaded, QuitRacingTheFinalCleanUp) {
  // The menu's quit on the loop thread and start-up's stop on this one at once: each
  // order ends with the loop joined and the icon gone exactly once.
  for (int round = 0; round < 20; ++round) {
    Program program;
    program.tray->start();
    ASSERT_TRUE(program.toolkit->wait_running(test::scaled(10s)));
    program.toolkit->click(1);
    program.tray->stop();
    EXPECT_TRUE(program.toolkit->wait_loop_ended(test::scaled(10s)));
    program.tray.reset();
    EXPECT_EQ(program.toolkit->stats().destroyed, 1);
    EXPECT_EQ(program.toolkit->stats().destroyed_in_action, 0);
  }
}

}  // namespace
}  // namespace qa
