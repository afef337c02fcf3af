#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>

#include <ctime>

#include "backend/runtime/stop_source.h"

namespace qa::stop_source {
namespace {

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void take_over() {
  sigset_t set = stop_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int wait() {
  sigset_t set = stop_set();
  int number = 0;
  while (sigwait(&set, &number) != 0) {
  }
  return number;
}

std::optional<int> wait_for(std::chrono::milliseconds limit) {
  sigset_t set = stop_set();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
  const timespec tick{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  const int number = sigtimedwait(&set, nullptr, &tick);
  if (number < 0) return std::nullopt;  // EAGAIN at the limit, EINTR
  return number;
}

std::function<void()> waker() {
  // Blocked in every thread, so the signal waits for this one's wait().
  return [waiting = pthread_self()] { pthread_kill(waiting, SIGTERM); };
}

}  // namespace qa::stop_source
#endif
