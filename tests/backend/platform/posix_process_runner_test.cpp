#ifdef _WIN32
#include <gtest/gtest.h>

TEST(PosixProcessRunner, NeedsPosix) { GTEST_SKIP() << "needs posix_spawn, sh and sleep (POSIX)"; }
#else
#include "backend/platform/posix_process_runner.h"
#include "support/time_scale.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(PosixProcessRunner, CapturesOutputAndExitCode) {
  PosixProcessRunner runner;
  const auto r = runner.run("sh", {"-c", "echo out; echo err >&2; exit 3"},
                            test::scaled(std::chrono::seconds(10)));
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(PosixProcessRunner, StopsAtTheLimitAndReportsMissingPrograms) {
  PosixProcessRunner runner;
  const auto slow = runner.run("sleep", {"5"}, std::chrono::milliseconds(100));
  EXPECT_TRUE(slow.timed_out);
  const auto missing = runner.run("no-such-program-qa", {}, test::scaled(std::chrono::seconds(1)));
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.err, "");
}

}  // namespace
}  // namespace qa
#endif  // _WIN32
