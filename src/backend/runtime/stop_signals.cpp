#include "backend/runtime/stop_signals.h"

#include <cstdlib>
#include <iostream>

#include "backend/runtime/stop_source.h"
#include "core/worker_pool.h"

namespace qa {

StopSignals::StopSignals() { stop_source::take_over(); }

StopSignals::~StopSignals() { end_watch(); }

void StopSignals::end_watch() {
  done_ = true;
  if (watcher_.joinable()) watcher_.join();
}

int StopSignals::wait_first() { return stop_source::wait(); }

void StopSignals::wake(std::thread& waiting) { stop_source::wake(waiting); }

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
  watcher_ = std::thread([this, second = std::move(second)] {
    set_current_thread_name("stop-signals");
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
