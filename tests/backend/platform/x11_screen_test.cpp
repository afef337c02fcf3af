#ifdef _WIN32
#include <gtest/gtest.h>

TEST(X11Screen, NeedsLinux) { GTEST_SKIP() << "needs an X server of its own (Xvfb) and Xlib"; }
#else
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "backend/platform/private_xvfb.h"
#include "backend/platform/screen.h"
#include "support/environment.h"
// Last: Xlib defines macros (None, Bool...) that clash with the headers above.
#include <X11/Xlib.h>

namespace qa {
namespace {

std::vector<int> rgb_at(const PixelFrame& frame, int x, int y) {
  const std::uint8_t* p = frame.row(y) + static_cast<std::size_t>(x) * frame.bytes_per_pixel();
  if (frame.layout() == PixelFrame::Layout::bgrx) return {p[2], p[1], p[0]};
  return {p[0], p[1], p[2]};
}

void fill(Display* display, unsigned long colour, int x, int y, unsigned w, unsigned h) {
  Window root = DefaultRootWindow(display);
  GC gc = XCreateGC(display, root, 0, nullptr);
  XSetSubwindowMode(display, gc, IncludeInferiors);
  XSetForeground(display, gc, colour);
  XFillRectangle(display, root, gc, x, y, w, h);
  XFreeGC(display, gc);
  XSync(display, False);
}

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
  fill(display_, 0x123456, 10, 20, 30, 40);
  fill(display_, 0xff8000, 50, 20, 5, 5);

  const ScreenBackend backend = host_screen_backend();
  ASSERT_EQ(backend.system, ScreenSystem::other);
  const PixelFrame img = backend.main_screen->grab_main_screen();
  ASSERT_TRUE(img.consistent());
  EXPECT_EQ(img.width(), DisplayWidth(display_, DefaultScreen(display_)));
  EXPECT_EQ(img.height(), DisplayHeight(display_, DefaultScreen(display_)));
  EXPECT_EQ(rgb_at(img, 10, 20), (std::vector<int>{0x12, 0x34, 0x56}));
  EXPECT_EQ(rgb_at(img, 39, 59), (std::vector<int>{0x12, 0x34, 0x56}));
  EXPECT_EQ(rgb_at(img, 52, 22), (std::vector<int>{0xff, 0x80, 0x00}));
}

TEST_F(X11Screen, PointerIsReadFromTheServer) {
  Window root = DefaultRootWindow(display_);
  XWarpPointer(display_, None, root, 0, 0, 0, 0, 321, 123);
  XSync(display_, False);
  EXPECT_EQ(host_screen_backend().main_screen->query_pointer(), std::make_pair(321, 123));
}

// A private server and a connection of the test's own to draw on it.
class TestServer {
 public:
  TestServer(const std::string& screen, const std::vector<std::string>& extra)
      : xvfb_(screen, extra), display_(xvfb_.running() ? XOpenDisplay(nullptr) : nullptr) {}
  ~TestServer() {
    if (display_) XCloseDisplay(display_);
  }
  // nullptr when Xvfb could not be started.
  Display* display() const { return display_; }

 private:
  PrivateXvfb xvfb_;
  Display* display_;
};

// Whether the process has a System V shared-memory segment mapped.
bool maps_shared_segment() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/SYSV") != std::string::npos) return true;
  return false;
}

bool has_mit_shm(Display* display) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, "MIT-SHM", &opcode, &event, &error);
}

// The shared-memory grab and, on a server without the extension, the plain one give
// the same pixels.
TEST(X11ScreenGrabPaths, WithAndWithoutSharedMemory) {
  for (const bool shm : {true, false}) {
    TestServer server("97x61x24", shm ? std::vector<std::string>{}
                                      : std::vector<std::string>{"-extension", "MIT-SHM"});
    if (!server.display()) GTEST_SKIP() << "Xvfb not available";
    ASSERT_EQ(has_mit_shm(server.display()), shm);
    fill(server.display(), 0x204060, 0, 0, 97, 61);
    fill(server.display(), 0xfedcba, 96, 60, 1, 1);
    fill(server.display(), 0x010203, 3, 5, 7, 11);

    for (int round = 0; round < 2; ++round) {  // a second grab on a fresh segment
      const PixelFrame img = host_screen_backend().main_screen->grab_main_screen();
      ASSERT_TRUE(img.consistent()) << shm;
      EXPECT_EQ(maps_shared_segment(), shm);
      ASSERT_EQ(img.width(), 97);
      ASSERT_EQ(img.height(), 61);
      EXPECT_EQ(rgb_at(img, 0, 0), (std::vector<int>{0x20, 0x40, 0x60})) << shm;
      EXPECT_EQ(rgb_at(img, 96, 60), (std::vector<int>{0xfe, 0xdc, 0xba})) << shm;
      EXPECT_EQ(rgb_at(img, 9, 15), (std::vector<int>{1, 2, 3})) << shm;
      EXPECT_EQ(rgb_at(img, 10, 15), (std::vector<int>{0x20, 0x40, 0x60})) << shm;
    }
    EXPECT_FALSE(maps_shared_segment()) << "the segment outlived its frame";
  }
}

// A 16-bit (565) server: channels narrower than 8 bits are scaled up, not copied raw.
TEST(X11ScreenDepth16, GrabScalesChannelsToEightBits) {
  TestServer server("64x48x16", {});
  if (!server.display()) GTEST_SKIP() << "Xvfb not available";
  ASSERT_EQ(DefaultDepth(server.display(), DefaultScreen(server.display())), 16);
  fill(server.display(), 0xFFFF, 0, 0, 4, 4);  // white: every channel at its top
  fill(server.display(), 0x8410, 4, 0, 4, 4);  // red 16/31, green 32/63, blue 16/31

  const PixelFrame img = host_screen_backend().main_screen->grab_main_screen();
  ASSERT_EQ(img.width(), 64);
  EXPECT_EQ(rgb_at(img, 1, 1), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(rgb_at(img, 5, 1), (std::vector<int>{16 * 255 / 31, 32 * 255 / 63, 16 * 255 / 31}));
}

TEST(X11ScreenWithoutDisplay, PointerUnreadableAndGrabFails) {
  DisplayEnv env;
  test::set_env("DISPLAY", ":997");
  const ScreenBackend backend = host_screen_backend();
  EXPECT_EQ(backend.main_screen->query_pointer(), std::nullopt);
  EXPECT_THROW(backend.main_screen->grab_main_screen(), std::runtime_error);
}

}  // namespace
}  // namespace qa
#endif  // _WIN32
