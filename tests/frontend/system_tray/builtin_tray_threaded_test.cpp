// The tray built into the program (Windows' notification area), as the tray front
// drives it: its loop on a thread of its own, stopped from another thread or before
// it ran, its tooltip and menu changed while it runs.
#include <gtest/gtest.h>

#include <thread>

#include "backend/platform/tray.h"
#include "support/eventually.h"

namespace qa {
namespace {

[[maybe_unused]] TrayIconRequest request() {
  TrayIconRequest r;
  r.name = "quindle_assistant";
  r.image = {2, 2, 4, std::vector<std::uint8_t>(16, 0x80)};
  r.title = "OrvessaAI日报助手";
  r.menu = {{"显示窗口", [] {}}, {"退出程序", [] {}}};
  return r;
}

TEST(BuiltinTrayThreadedTest, ItsLoopEndsWhenStoppedFromAnotherThreadOrBeforeItRan) {
  std::unique_ptr<TrayToolkit> toolkit = make_builtin_tray_toolkit();
#if !defined(_WIN32)
  EXPECT_EQ(toolkit, nullptr) << "other systems' trays come in modules";
  GTEST_SKIP() << "Windows' notification area";
#else
  ASSERT_NE(toolkit, nullptr);
  std::unique_ptr<TrayIcon> icon = toolkit->create_icon(request());
  ASSERT_TRUE(icon->has_own_loop());
  std::atomic<bool> ended{false};
  std::thread loop([&] {
    icon->run();
    ended.store(true);
  });
  icon->set_tooltip(std::string(200, 'x'));  // longer than the system takes: cut
  icon->set_menu({{"显示窗口", [] {}}});
  // Stopping may come before the loop has its window: it must end all the same.
  for (int i = 0; i < 3; ++i) icon->stop();
  loop.join();
  EXPECT_TRUE(ended.load());

  std::unique_ptr<TrayIcon> unstarted = toolkit->create_icon(request());
  unstarted->stop();
  unstarted->run();  // returns at once
  unstarted->stop();
#endif
}

}  // namespace
}  // namespace qa
