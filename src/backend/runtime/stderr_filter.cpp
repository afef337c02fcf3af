#include "backend/runtime/stderr_filter.h"

#include <unistd.h>

#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "core/worker_pool.h"

namespace qa {
namespace {

std::mutex install_mu;
bool STDERR_FILTER_INSTALLED = false;
int STDERR_FILTER_ORIGINAL_FD = -1;
int STDERR_FILTER_READ_FD = -1;

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void pass_line(std::string_view line, int out_fd) {
  if (!is_stderr_noise_line(line)) write_all(out_fd, line);
}

}  // namespace

bool is_stderr_noise_line(std::string_view line) {
  // Both markers are ASCII, and no decoding of invalid bytes can make or break an ASCII
  // run, so the bytes are searched as they are.
  return line.find("IMKCFRunLoopWakeUpReliable") != std::string_view::npos &&
         line.find("error messaging the mach port") != std::string_view::npos;
}

void relay_stderr_lines(int read_fd, int out_fd) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(read_fd, chunk, sizeof chunk);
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

void install_stderr_noise_filter(PlatformKind platform) {
  if (platform != PlatformKind::macos) return;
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
  STDERR_FILTER_INSTALLED = true;
  STDERR_FILTER_ORIGINAL_FD = original;
  STDERR_FILTER_READ_FD = fds[0];
  std::thread([read_fd = fds[0], out_fd = original] {
    set_current_thread_name("stderr-filter");
    // A closed destination must lose lines, not end the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    relay_stderr_lines(read_fd, out_fd);
    // Only reached when nothing can write to the pipe any more.
    ::close(read_fd);
    ::close(out_fd);
  }).detach();
}

void install_macos_stderr_noise_filter() { install_stderr_noise_filter(HOST_PLATFORM); }

}  // namespace qa
