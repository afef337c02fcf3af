#pragma once
// Delayed and repeating tasks of one owner, run one at a time on one named thread,
// started with the first task.
//
// Due times are read off the Clock it is given. Between two looks at the clock the
// thread sleeps at most max_sleep, so a clock that is set (the user changes the time, a
// test moves its fake clock) is noticed within that. A task that blocks holds up every
// other one: blocking work (network, disk at length) goes to a pool or an owned thread.
// Tasks due at the same time run in the order they were scheduled.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/event.h"
#include "core/owned_threads.h"
#include "core/time.h"

namespace qa {

// A clock that never jumps, for queues that time lengths of waits (a retry in 5 s, a
// flush every minute) which setting the system's time must not stretch. Its time
// points are not dates.
class SteadyClock final : public Clock {
 public:
  TimePoint now() const override;
  static const SteadyClock& instance();
};

class TimerQueue {
 public:
  using Task = std::function<void()>;
  using Id = std::uint64_t;  // 0 is never a task's

  TimerQueue(std::string name, const Clock& clock,
             std::chrono::milliseconds max_sleep = std::chrono::seconds(1));
  // shutdown().
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  // Each answers the task's id, or 0 once shutdown has begun (the task is dropped).
  Id after(std::chrono::milliseconds delay, Task task);
  Id at(TimePoint when, Task task);
  // Runs task first after `first`, then `period` after the end of each run, so a slow
  // run delays the next one instead of piling runs up.
  Id every(std::chrono::milliseconds first, std::chrono::milliseconds period, Task task);

  // Drops a pending task, or ends a repeating one after its run in progress; from any
  // thread, the task's own included. Does not wait for a run in progress. False when
  // there was nothing to cancel.
  bool cancel(Id id);

  // Cancels every task and waits for a run in progress to end (unless called from a
  // task, which cannot wait for itself). Safe to call more than once.
  void shutdown();

  const Clock& clock() const { return state_->clock; }

 private:
  struct Entry {
    TimePoint due;
    std::chrono::milliseconds period{0};  // 0: runs once
    Task task;
  };
  // Shared with the thread, so that a task that ends the queue's owner (and the queue)
  // leaves the thread something to return to.
  struct State {
    State(const Clock& c, std::chrono::milliseconds m) : clock(c), max_sleep(m) {}
    const Clock& clock;
    const std::chrono::milliseconds max_sleep;
    std::mutex mu;  // guards everything below
    std::condition_variable changed;
    std::map<Id, Entry> pending;
    Id next_id = 1;
    Id running = 0;
    bool running_cancelled = false;
    bool started = false;
    bool stopping = false;
    std::thread::id worker;
  };
  Id add(TimePoint due, std::chrono::milliseconds period, Task task);
  static void run(const std::shared_ptr<State>& state);

  const std::string name_;
  const std::shared_ptr<State> state_;
  OwnedThreads thread_;  // started with the first task
};

// Runs blocking work on a timer without holding the queue up: at `first` and then
// `period` after each run has ended, the work runs on a new thread of `threads` named
// `name`. Ends when the queue shuts down; the owner of `threads` joins the last run.
void repeat_on_thread(TimerQueue& timers, OwnedThreads& threads, const std::string& name,
                      std::chrono::milliseconds first, std::chrono::milliseconds period,
                      std::function<void()> work);

// Runs `then` on the queue once `event` is set, looked at every `poll`, or once `limit`
// has passed when there is one. Nothing when the queue shuts down first.
void when_set(TimerQueue& timers, const Event& event, std::chrono::milliseconds poll,
              std::optional<std::chrono::milliseconds> limit, TimerQueue::Task then);

}  // namespace qa
