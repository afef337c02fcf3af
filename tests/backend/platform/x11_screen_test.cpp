#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// Restores DISPLAY when the test ends.
struct DisplayEnv {
  std::optional<std::string> saved;
  DisplayEnv() {
    if (const char* d = std::getenv("DISPLAY")) saved = d;
  }
  ~DisplayEnv() {
    if (saved)
      setenv("DISPLAY", saved->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
};

// A 16-bit (565) server: channels narrower than 8 bits are scaled up, not copied raw.
TEST(X11ScreenDepth16, GrabScalesChannelsToEightBits) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 3);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "64x48x16", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  struct Server {
    pid_t pid;
    ~Server() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } server{pid};
  if (number.empty()) GTEST_SKIP() << "Xvfb not available";

  DisplayEnv env;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 16);
  Window root = DefaultRootWindow(display);
  GC gc = XCreateGC(display, root, 0, nullptr);
  XSetSubwindowMode(display, gc, IncludeInferiors);
  XSetForeground(display, gc, 0xFFFF);  // white: every channel at its top
  XFillRectangle(display, root, gc, 0, 0, 4, 4);
  XSetForeground(display, gc, 0x8410);  // red 16/31, green 32/63, blue 16/31
  XFillRectangle(display, root, gc, 4, 0, 4, 4);
  XFreeGC(display, gc);
  XSync(display, False);
  XCloseDisplay(display);

  const RawImage img = host_screen_backend().main_screen->grab_main_screen();
  ASSERT_EQ(img.width, 64);
  auto at = [&](int x, int y) {
    const auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(1, 1), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(at(5, 1), (std::vector<int>{16 * 255 / 31, 32 * 255 / 63, 16 * 255 / 31}));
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
