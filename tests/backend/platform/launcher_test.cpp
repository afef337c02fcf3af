#include "backend/platform/launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/eventually.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>

#include <cerrno>
#endif

namespace qa {
namespace {

namespace fs = std::filesystem;

TEST(PosixLauncher, StartsProgramWithArgumentsAsGivenWithoutShell) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /usr/bin/touch (a POSIX program)";
#endif
  test::TempDir dir;
  // A name a shell would split and expand; the program must get it as one argument.
  const fs::path file = dir.path() / "a b;$(echo x)";
  host_launcher().start_detached("/usr/bin/touch", {file.string()});
  for (int i = 0; i < 500 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(PosixLauncher, MissingProgramIsALaunchErrorNamingIt) {
  EXPECT_THROW(host_launcher().start_detached("/nonexistent/installer", {}), LaunchError);
  try {
    host_launcher().start_detached("no-such-program-here", {"x"});  // searched on PATH
    FAIL() << "no error";
  } catch (const LaunchError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-program-here"), std::string::npos);
  }
}

#ifndef _WIN32
TEST(PosixLauncher, LeavesNoEndedChildBehind) {
  for (int i = 0; i < 3; ++i) host_launcher().start_detached("/bin/true", {});
  // WNOWAIT looks without reaping: only the launcher's own reaping empties the list.
  EXPECT_TRUE(test::eventually([] {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
  }));
}
#endif

}  // namespace
}  // namespace qa
