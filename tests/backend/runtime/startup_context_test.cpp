#include "backend/runtime/startup_context.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(StartupContext, TakesTheRunsFactsAndTheRegisteredNames) {
  RunEnvironment env;
  env.platform = PlatformKind::windows;
  env.executable = "C:\\real\\quindle_assistant.exe";
  env.home = "C:\\Users\\u";
  Paths paths;
  paths.BASE_DIR = "C:\\real";
  const StartupContext c =
      make_startup_context(env, paths, "C:\\link\\quindle_assistant.exe", "win32");
  EXPECT_EQ(c.platform, PlatformKind::windows);
  EXPECT_EQ(c.executable, "C:\\link\\quindle_assistant.exe");
  EXPECT_EQ(c.executable_resolved, env.executable);
  EXPECT_EQ(c.program_dir, paths.BASE_DIR);
  EXPECT_EQ(c.run_key, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(c.run_value_name, "WexmoorDesktopActivity");
  EXPECT_EQ(c.launch_agent_label, "com.wex-moor.desktop-activity");
  EXPECT_EQ(c.launch_agent_filename, "com.wex-moor.desktop-activity.plist");
  // Without the reported path the resolved one stands in.
  EXPECT_EQ(make_startup_context(env, paths, "", "win32").executable, env.executable);
}

}  // namespace
}  // namespace qa
