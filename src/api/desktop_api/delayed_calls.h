#pragma once
// One-shot timers: each call runs on a named thread of its own after a delay. The
// destructor (or cancel_all) drops calls that have not started and waits for those
// that have, so no timer thread outlives the objects its call uses.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "core/event.h"
#include "core/owned_threads.h"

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
  Event cancelled_;
  // Orders the test of cancelled_ before a start against cancel_all, so that no timer
  // starts after cancel_all has joined them all.
  std::mutex mu_;
  OwnedThreads timers_;
};

}  // namespace qa
