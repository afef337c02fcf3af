#include "backend/runtime/stop_signals.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "backend/runtime/stop_source.h"

namespace qa {

StopSignals::StopSignals() { stop_source::take_over(); }

StopSignals::~StopSignals() { end_watch(); }

void StopSignals::end_watch() {
  done_ = true;
  watcher_.join_all();
}

int StopSignals::wait_first() {
  {
    std::lock_guard lock(wake_mu_);
    if (wake_early_) return SIGTERM;
    wake_waiter_ = stop_source::waker();
  }
  return stop_source::wait();
}

void StopSignals::wake() {
  std::lock_guard lock(wake_mu_);
  if (wake_waiter_) {
    wake_waiter_();
  } else {
    wake_early_ = true;
  }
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
  if (!second.exit) second.exit = [](int status) { std::_Exit(status); };
  watcher_.start("stop-signals", [this, second = std::move(second)] {
    // Polled, so that the destructor can end the watch when shutdown finished first.
    using namespace std::chrono_literals;
    while (!done_) {
      const std::optional<int> number = stop_source::wait_for(100ms);
      if (!number) continue;
      const std::string unfinished = second.unfinished_work ? second.unfinished_work() : "";
      second.print(abandoned_line(unfinished));
      second.exit(128 + *number);
      return;
    }
  });
}

}  // namespace qa
