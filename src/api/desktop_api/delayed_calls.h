#pragma once
// One-shot timers: each call runs on a named thread of its own after a delay. The
// destructor (or cancel_all) drops calls that have not started and waits for those
// that have, so no timer thread outlives the objects its call uses.

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/event.h"

namespace qa {

class DelayedCalls {
 public:
  DelayedCalls() = default;
  ~DelayedCalls();
  DelayedCalls(const DelayedCalls&) = delete;
  DelayedCalls& operator=(const DelayedCalls&) = delete;

  // Ignored once cancel_all has run.
  void run_after(const std::string& thread_name, std::chrono::milliseconds delay,
                 std::function<void()> call);
  void cancel_all();

 private:
  struct Timer {
    std::thread thread;
    std::shared_ptr<Event> done = std::make_shared<Event>();
  };
  void reap_finished();  // caller holds mu_

  Event cancelled_;
  std::mutex mu_;  // guards timers_ and the test of cancelled_ before a start
  std::list<Timer> timers_;
};

}  // namespace qa
