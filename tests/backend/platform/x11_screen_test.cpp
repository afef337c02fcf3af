#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/platform/screen.h"
// Last: Xlib defines macros (None, Bool...) that clash with the headers above.
#include <X11/Xlib.h>

namespace qa {
namespace {

// Runs against the X server in DISPLAY (scripts/with-display starts Xvfb).
class X11Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (!display_) GTEST_SKIP() << "no X display";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  Display* display_ = nullptr;
};

TEST_F(X11Screen, GrabHoldsPixelsDrawnOnTheRoot) {
  Window root = DefaultRootWindow(display_);
  GC gc = XCreateGC(display_, root, 0, nullptr);
  XSetSubwindowMode(display_, gc, IncludeInferiors);
  XSetForeground(display_, gc, 0x123456);
  XFillRectangle(display_, root, gc, 10, 20, 30, 40);
  XSetForeground(display_, gc, 0xff8000);
  XFillRectangle(display_, root, gc, 50, 20, 5, 5);
  XFreeGC(display_, gc);
  XSync(display_, False);

  const ScreenBackend backend = host_screen_backend();
  ASSERT_EQ(backend.system, ScreenSystem::other);
  const RawImage img = backend.main_screen->grab_main_screen();
  EXPECT_EQ(img.width, DisplayWidth(display_, DefaultScreen(display_)));
  EXPECT_EQ(img.height, DisplayHeight(display_, DefaultScreen(display_)));
  ASSERT_EQ(img.channels, 3);
  auto at = [&](int x, int y) {
    const auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(10, 20), (std::vector<int>{0x12, 0x34, 0x56}));
  EXPECT_EQ(at(39, 59), (std::vector<int>{0x12, 0x34, 0x56}));
  EXPECT_EQ(at(52, 22), (std::vector<int>{0xff, 0x80, 0x00}));
}

TEST_F(X11Screen, PointerIsReadFromTheServer) {
  Window root = DefaultRootWindow(display_);
  XWarpPointer(display_, None, root, 0, 0, 0, 0, 321, 123);
  XSync(display_, False);
  EXPECT_EQ(host_screen_backend().main_screen->query_pointer(), std::make_pair(321, 123));
}

TEST(X11ScreenWithoutDisplay, PointerUnreadableAndGrabFails) {
  const char* saved = std::getenv("DISPLAY");
  std::string keep = saved ? saved : "";
  setenv("DISPLAY", ":997", 1);
  const ScreenBackend backend = host_screen_backend();
  EXPECT_EQ(backend.main_screen->query_pointer(), std::nullopt);
  EXPECT_THROW(backend.main_screen->grab_main_screen(), std::runtime_error);
  if (saved)
    setenv("DISPLAY", keep.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace qa
