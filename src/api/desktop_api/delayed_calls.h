#pragma once
// One-shot timers of the API (hide the window, quit after a pause), on one timer
// thread started by the first of them. The destructor (or cancel_all) drops calls that
// have not started and waits for one that has, so no call outlives the objects it uses;
// a call that ends the owner itself is let finish.

#include <chrono>
#include <functional>

#include "core/timer_queue.h"

namespace qa {

class DelayedCalls {
 public:
  DelayedCalls() = default;
  DelayedCalls(const DelayedCalls&) = delete;
  DelayedCalls& operator=(const DelayedCalls&) = delete;

  // Ignored once cancel_all has run.
  void run_after(std::chrono::milliseconds delay, std::function<void()> call) {
    timers_.after(delay, std::move(call));
  }
  void cancel_all() { timers_.shutdown(); }

 private:
  TimerQueue timers_{"api-timers", SteadyClock::instance()};
};

}  // namespace qa
