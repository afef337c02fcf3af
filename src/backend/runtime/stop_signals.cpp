#if !defined(_WIN32)
#include "backend/runtime/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>

#include "core/worker_pool.h"

namespace qa {
namespace {

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  sigset_t set = stop_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::~StopSignals() { end_watch(); }

void StopSignals::end_watch() {
  done_ = true;
  if (watcher_.joinable()) watcher_.join();
}

int StopSignals::wait_first() {
  sigset_t set = stop_set();
  int number = 0;
  while (sigwait(&set, &number) != 0) {
  }
  return number;
}

std::string StopSignals::abandoned_line(const std::string& unfinished_work) {
  std::string line = "再次收到停止信号，立即退出";
  if (!unfinished_work.empty()) line += "；放弃仍在运行的工作：" + unfinished_work;
  return line;
}

void StopSignals::watch_for_second(Second second) {
  if (!second.print) {
    second.print = [](const std::string& line) { std::cout << line << std::endl; };
  }
  if (!second.exit) second.exit = [](int status) { ::_exit(status); };
  watcher_ = std::thread([this, second = std::move(second)] {
    set_current_thread_name("stop-signals");
    sigset_t set = stop_set();
    // Polled, so that the destructor can end the watch when shutdown finished first.
    const timespec tick{0, 100 * 1000 * 1000};
    while (!done_) {
      int number = sigtimedwait(&set, nullptr, &tick);
      if (number < 0) continue;  // EAGAIN on the tick, EINTR
      const std::string unfinished = second.unfinished_work ? second.unfinished_work() : "";
      second.print(abandoned_line(unfinished));
      second.exit(128 + number);
      return;
    }
  });
}

}  // namespace qa
#endif
