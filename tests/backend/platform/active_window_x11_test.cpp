#ifndef __linux__
#include <gtest/gtest.h>

TEST(X11ActiveWindow, NeedsLinux) { GTEST_SKIP() << "needs an X server of its own (Xvfb)"; }
#else
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "backend/platform/active_window.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/private_xvfb.h"
// Last: Xlib defines macros (None, Bool...) that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qa {
namespace {

// The top-level window whose class is cls, or 0.
Window find_by_class(Display* d, const std::string& cls) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && found == 0; ++i) {
    XClassHint hint{};
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_class != nullptr && cls == hint.res_class) found = children[i];
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager does when a window takes the focus.
void mark_active(Display* d, Window w) {
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  const long id = static_cast<long>(w);
  XChangeProperty(d, DefaultRootWindow(d), active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&id), 1);
  XSync(d, False);
}

TEST(X11ActiveWindow, ReadsTheClassAndTitleOfTheFocusedWindow) {
  if (!std::filesystem::exists("/usr/bin/xterm")) GTEST_SKIP() << "needs xterm";
  PrivateXvfb xvfb("640x480x24");
  ASSERT_TRUE(xvfb.running());
  auto source = host_active_window_source();
  // No window manager has named a window yet.
  EXPECT_FALSE(source->active_window().has_value());

  test::start_child("/usr/bin/xterm",
                    {"-class", "KeePassXC", "-T", "数据库 - KeePassXC", "-e", "sleep", "60"},
                    test::kNoPipe);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window w = 0;
  ASSERT_TRUE(test::eventually([&] { return (w = find_by_class(d, "KeePassXC")) != 0; }));
  mark_active(d, w);
  std::optional<ActiveWindow> seen;
  EXPECT_TRUE(test::eventually([&] {
    seen = source->active_window();
    return seen && seen->title == "数据库 - KeePassXC";
  }));
  ASSERT_TRUE(seen) << "no window";
  EXPECT_EQ(seen->title, "数据库 - KeePassXC");
  EXPECT_EQ(seen->app, "xterm KeePassXC");

  // A window that has gone away is no answer, not an X error that ends the process.
  mark_active(d, 0x7fffff0);
  EXPECT_FALSE(source->active_window().has_value());
  XCloseDisplay(d);
}

}  // namespace
}  // namespace qa
#endif
