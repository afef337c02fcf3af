// Grabs of the real screen from several threads at once, as the capture worker and the
// web API's monitor listing may do: each gets the whole, right picture.

#ifdef _WIN32
#include <gtest/gtest.h>

TEST(ScreenCaptureThreaded, NeedsLinux) {
  GTEST_SKIP() << "needs an X server of its own (Xvfb) to draw a known picture on";
}
#else
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "backend/capture/png.h"
#include "backend/capture/screen_capture.h"
#include "backend/platform/private_xvfb.h"
// Last: Xlib defines macros (None, Bool...) that clash with the headers above.
#include <X11/Xlib.h>

namespace qa {
namespace {

TEST(ScreenCaptureThreaded, ConcurrentGrabsOfTheScreenAgree) {
  const PrivateXvfb server("320x200x24");
  if (!server.running()) GTEST_SKIP() << "Xvfb not available";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window root = DefaultRootWindow(display);
  GC gc = XCreateGC(display, root, 0, nullptr);
  for (int i = 0; i < 40; ++i) {
    XSetForeground(display, gc, 0x10203u * static_cast<unsigned>(i * 7));
    XFillRectangle(display, root, gc, i * 8, i * 5, 8, 200 - i * 5);
  }
  XFreeGC(display, gc);
  XSync(display, False);
  XCloseDisplay(display);

  const ScreenCapture capture(host_screen_backend());
  const RawImage expected =
      decode_png(capture.capture_selected_monitor_images(std::nullopt).at(0).png_bytes);
  ASSERT_EQ(expected.width, 320);

  std::vector<std::vector<RawImage> > seen(3);
  {
    std::vector<std::jthread> threads;
    for (auto& mine : seen)
      threads.emplace_back([&capture, &mine] {
        for (int round = 0; round < 2; ++round)
          mine.push_back(
              decode_png(capture.capture_selected_monitor_images(std::nullopt).at(0).png_bytes));
      });
  }
  for (const auto& mine : seen)
    for (const RawImage& img : mine) EXPECT_EQ(img, expected);
}

}  // namespace
}  // namespace qa
#endif  // _WIN32
