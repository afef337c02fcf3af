// Captures that fail for want of a display tell the user once, not on every tick.

#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/platform/screen.h"
#include "support/engine_standins.h"
#include "support/environment.h"
#include "support/scripted_server.h"

namespace qa {
namespace {

TEST(CaptureFailureStatus, OneLinePerReasonUntilACaptureSucceeds) {
#ifdef _WIN32
  GTEST_SKIP() << "needs an X display to take away (DISPLAY); a Windows desktop stays";
#endif
  std::optional<std::string> real_display;
  if (const char* d = std::getenv("DISPLAY")) real_display = d;
  // A bound device, so that the ticks get as far as the screen.
  test::Standins standins(
      test::StandinOptions{test::bound_device_seed("test-ark-key"), "test-ark-key", ""});
  standins.export_environment();
  test::ScopedEnv no_display("DISPLAY", ":997");  // no server there
  test::RealEngine e(standins.cloud_base(), standins.ark_endpoint(), host_screen_backend());
  auto& app = e.app();
  for (int i = 0; i < 4; ++i) app._run_capture_tick(false, "schedule");
  ASSERT_EQ(e.count_prefix("截图失败: "), 1) << dump_line(e.status());
  for (const auto& line : e.status()) {
    if (line.starts_with("截图失败: ")) {
      EXPECT_NE(line.find("无法连接 X 显示服务器"), std::string::npos) << line;
    }
  }
  if (!real_display) GTEST_SKIP() << "the rest needs an X display (scripts/with-display)";
  test::set_env("DISPLAY", *real_display);
  app._run_capture_tick(true, "web_button");
  ASSERT_EQ(e.count_prefix("已完成 "), 1) << dump_line(e.status());
  test::set_env("DISPLAY", ":997");
  app._run_capture_tick(true, "web_button");
  app._run_capture_tick(true, "web_button");
  // After a capture the same reason is news again.
  EXPECT_EQ(e.count_prefix("截图失败: "), 2) << dump_line(e.status());
  app.shutdown();
}

}  // namespace
}  // namespace qa
