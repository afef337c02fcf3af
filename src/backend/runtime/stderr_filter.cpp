#include "backend/runtime/stderr_filter.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>

namespace qa {
namespace {

// The descriptor calls; the filter itself only installs on macOS, but the relay is
// plain descriptor work that builds everywhere.
#if defined(_WIN32)
long long fd_read(int fd, char* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(size));
}
long long fd_write(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
#else
long long fd_read(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }
long long fd_write(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }

// Standard error is one per process, and so is its filter.
std::mutex install_mu;
bool STDERR_FILTER_INSTALLED = false;
#endif

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long long n = fd_write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void pass_line(std::string_view line, int out_fd) {
  if (!is_stderr_noise_line(line)) write_all(out_fd, line);
}

// Whether read_fd has something to read (or its end); false once wake_fd is readable
// and read_fd has nothing more.
bool readable_before_wake(int read_fd, int wake_fd) {
#if defined(_WIN32)
  (void)read_fd;
  (void)wake_fd;
#else
  if (wake_fd < 0) return true;
  pollfd fds[2] = {{read_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return true;
  }
  if (fds[0].revents == 0) return false;
#endif
  return true;
}

}  // namespace

bool is_stderr_noise_line(std::string_view line) {
  // Both markers are ASCII, and no decoding of invalid bytes can make or break an ASCII
  // run, so the bytes are searched as they are.
  return line.find("IMKCFRunLoopWakeUpReliable") != std::string_view::npos &&
         line.find("error messaging the mach port") != std::string_view::npos;
}

void relay_stderr_lines(int read_fd, int out_fd, int wake_fd) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    if (!readable_before_wake(read_fd, wake_fd)) break;
    const long long n = fd_read(read_fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t lf; (lf = buffer.find('\n', start)) != std::string::npos; start = lf + 1) {
      pass_line(std::string_view(buffer).substr(start, lf + 1 - start), out_fd);
    }
    buffer.erase(0, start);
  }
  if (!buffer.empty()) pass_line(buffer, out_fd);
}

StderrNoiseFilter::StderrNoiseFilter(PlatformKind platform) {
  if (platform != PlatformKind::macos) return;
#if !defined(_WIN32)
  std::lock_guard lock(install_mu);
  if (STDERR_FILTER_INSTALLED) return;
  const int original = ::dup(STDERR_FILENO);
  if (original < 0) return;
  int fds[2];
  if (::pipe(fds) != 0) {
    ::close(original);
    return;
  }
  if (::dup2(fds[1], STDERR_FILENO) < 0) {
    ::close(original);
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  ::close(fds[1]);
  if (::pipe(wake_fds_) != 0) wake_fds_[0] = wake_fds_[1] = -1;
  STDERR_FILTER_INSTALLED = true;
  original_fd_ = original;
  const int out_fd = ::dup(original);
  relay_.start("stderr-filter", [read_fd = fds[0], out_fd, wake_fd = wake_fds_[0]] {
    // A closed destination must lose lines, not end the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    relay_stderr_lines(read_fd, out_fd < 0 ? STDERR_FILENO : out_fd, wake_fd);
    // Reached once nothing can write to the pipe any more.
    ::close(read_fd);
    if (out_fd >= 0) ::close(out_fd);
  });
#endif
}

StderrNoiseFilter::~StderrNoiseFilter() {
#if !defined(_WIN32)
  if (original_fd_ < 0) return;
  // Closes our writing end of the pipe; the relay passes on what is left and ends.
  ::dup2(original_fd_, STDERR_FILENO);
  ::close(original_fd_);
  if (wake_fds_[1] >= 0) write_all(wake_fds_[1], "x");
  relay_.join_all();
  for (int fd : wake_fds_) {
    if (fd >= 0) ::close(fd);
  }
  std::lock_guard lock(install_mu);
  STDERR_FILTER_INSTALLED = false;
#endif
}

}  // namespace qa
