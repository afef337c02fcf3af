#ifdef _WIN32
#include <gtest/gtest.h>

TEST(StderrFilter, NeedsPosix) {
  GTEST_SKIP() << "needs POSIX descriptors; the filter is for macOS";
}
#else
#include "backend/runtime/stderr_filter.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace qa {
namespace {

const std::string NOISE =
    "2025-01-01 app[1:2] IMKCFRunLoopWakeUpReliable - error messaging the mach port for "
    "IMKCFRunLoopWakeUpReliable\n";

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (fd[0] >= 0) ::close(fd[0]);
    fd[0] = -1;
  }
  void close_write() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
  void write(const std::string& s) const {
    ASSERT_EQ(::write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  int fd[2] = {-1, -1};
};

std::string read_to_end(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Feeds the pieces through the relay with a pause after each, so each arrives as its
// own read, and answers what came out.
std::string relay(const std::vector<std::string>& pieces) {
  Pipe in, out;
  std::thread relay_thread([&] { relay_stderr_lines(in.fd[0], out.fd[1]); });
  for (const auto& p : pieces) {
    in.write(p);
    // Wait until the relay has taken the piece, so the next one is a separate read.
    pollfd pending{in.fd[0], POLLIN, 0};
    for (int i = 0; i < 100000 && ::poll(&pending, 1, 0) > 0; ++i) ::usleep(50);
  }
  in.close_write();
  relay_thread.join();
  out.close_write();
  return read_to_end(out.fd[0]);
}

TEST(StderrFilter, DropsNoiseOnlyWhenBothMarkersAppear) {
  EXPECT_TRUE(is_stderr_noise_line(NOISE));
  EXPECT_FALSE(is_stderr_noise_line("IMKCFRunLoopWakeUpReliable only\n"));
  EXPECT_FALSE(is_stderr_noise_line("error messaging the mach port only\n"));
  EXPECT_EQ(relay({"keep 1\n" + NOISE + "IMKCFRunLoopWakeUpReliable only\n"}),
            "keep 1\nIMKCFRunLoopWakeUpReliable only\n");
}

TEST(StderrFilter, NoiseSplitAcrossReadsIsStillDropped) {
  const std::string a = "before\n" + NOISE.substr(0, 40);
  const std::string b = NOISE.substr(40) + "after\n";
  EXPECT_EQ(relay({a, b}), "before\nafter\n");
}

TEST(StderrFilter, LastLineWithoutLineFeedAndInvalidUtf8PassUnchanged) {
  const std::string bad = std::string("bytes \xff\xfe\xc3 kept\n", 16);
  EXPECT_EQ(relay({bad, "tail without line feed"}), bad + "tail without line feed");
  EXPECT_EQ(relay({NOISE.substr(0, NOISE.size() - 1)}), "");  // noise without line feed
}

ino_t inode_of(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return st.st_ino;
}

TEST(StderrFilter, InstallsOnceOnTheRealDescriptor) {
  // Standard error is pointed at a pipe of the test's own first, so what the filter
  // passes on can be read back; the original is restored at the end.
  const int saved = ::dup(STDERR_FILENO);
  Pipe dest;
  ASSERT_GE(::dup2(dest.fd[1], STDERR_FILENO), 0);
  const ino_t before = inode_of(STDERR_FILENO);
  int held = -1;

  {
    StderrNoiseFilter windows(PlatformKind::windows);
    StderrNoiseFilter other(PlatformKind::other);
    EXPECT_EQ(inode_of(STDERR_FILENO), before);
  }
  {
    StderrNoiseFilter filter(PlatformKind::macos);
    const ino_t filtered = inode_of(STDERR_FILENO);
    EXPECT_NE(filtered, before);
    {
      StderrNoiseFilter again(PlatformKind::macos);
      EXPECT_EQ(inode_of(STDERR_FILENO), filtered);
    }
    EXPECT_EQ(inode_of(STDERR_FILENO), filtered);
    const std::string lines = NOISE + "visible\n";
    ASSERT_EQ(::write(STDERR_FILENO, lines.data(), lines.size()),
              static_cast<ssize_t>(lines.size()));
    // A child started meanwhile holds the pipe as its standard error.
    held = ::dup(STDERR_FILENO);
    // Its end puts standard error back and lets the relay pass on what is left, the
    // child's copy of the pipe notwithstanding.
  }
  ::close(held);
  EXPECT_EQ(inode_of(STDERR_FILENO), before);
  ASSERT_GE(::dup2(saved, STDERR_FILENO), 0);
  ::close(saved);
  dest.close_write();
  EXPECT_EQ(read_to_end(dest.fd[0]), "visible\n");
}

}  // namespace
}  // namespace qa
#endif  // _WIN32
