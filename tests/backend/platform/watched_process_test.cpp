#include "backend/platform/watched_process.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/files.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace qa {
namespace {

TEST(WatchedProcessTest, EndingItEndsWhatItStartedAndWakesTheWatcher) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX programs (sh, sleep); the Windows backend runs in the installer's test";
#else
  test::TempDir dir;
  const auto pid_file = dir.path() / "helper.pid";
  // A browser's helpers: a process of its own that the watched one started.
  auto process = start_watched_process(
      "/bin/sh", {"-c", "sleep 300 & echo $! >'" + pid_file.string() + "'; wait"});
  ASSERT_TRUE(test::eventually([&] { return read_file(pid_file).value_or("").ends_with("\n"); }));
  const pid_t helper = std::stoi(*read_file(pid_file));
  ASSERT_EQ(::kill(helper, 0), 0);

  std::thread watcher([&] { process->wait(); });
  process->terminate();
  watcher.join();
  process->terminate();  // harmless once it ended
  process->wait();
  EXPECT_TRUE(test::eventually([&] { return ::kill(helper, 0) != 0; }));
#endif
}

TEST(WatchedProcessTest, AProgramThatCannotStartIsALaunchError) {
  test::TempDir dir;
  EXPECT_THROW(start_watched_process(dir.path() / "no_such_browser", {}), LaunchError);
}

TEST(WatchedProcessTest, ItsOwnEndIsSeen) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX programs";
#else
  auto process = start_watched_process("/bin/sh", {"-c", "exit 3"});
  process->wait();
  process->terminate();
#endif
}

}  // namespace
}  // namespace qa
