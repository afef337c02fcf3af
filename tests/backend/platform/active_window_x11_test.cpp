#ifndef __linux__
#include <gtest/gtest.h>

TEST(X11ActiveWindow, NeedsLinux) { GTEST_SKIP() << "needs an X server of its own (Xvfb)"; }
#else
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "backend/platform/active_window.h"
#include "support/eventually.h"
#include "support/private_xvfb.h"
#include "support/x_windows.h"

namespace qa {
namespace {

TEST(X11ActiveWindow, ReadsTheClassAndTitleOfTheFocusedWindow) {
  if (!std::filesystem::exists("/usr/bin/xterm")) GTEST_SKIP() << "needs xterm";
  PrivateXvfb xvfb("640x480x24");
  ASSERT_TRUE(xvfb.running());
  auto source = host_active_window_source();
  // No window manager has named a window yet.
  EXPECT_FALSE(source->active_window().has_value());

  test::XWindows x;
  ASSERT_TRUE(x.ok());
  ASSERT_NE(x.focused_xterm("KeePassXC", "数据库 - KeePassXC"), 0u);
  std::optional<ActiveWindow> seen;
  EXPECT_TRUE(test::eventually([&] {
    seen = source->active_window();
    return seen && seen->title == "数据库 - KeePassXC";
  }));
  ASSERT_TRUE(seen) << "no window";
  EXPECT_EQ(seen->title, "数据库 - KeePassXC");
  EXPECT_EQ(seen->app, "xterm KeePassXC");

  // A window that has gone away is no answer, not an X error that ends the process.
  x.mark_active(0x7fffff0);
  EXPECT_FALSE(source->active_window().has_value());
}

}  // namespace
}  // namespace qa
#endif
