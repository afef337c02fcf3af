#include "core/timer_queue.h"

#include <algorithm>

namespace qa {

TimePoint SteadyClock::now() const {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::steady_clock::now().time_since_epoch()));
}

const SteadyClock& SteadyClock::instance() {
  static const SteadyClock clock;
  return clock;
}

TimerQueue::TimerQueue(std::string name, const Clock& clock, std::chrono::milliseconds max_sleep)
    : name_(std::move(name)), state_(std::make_shared<State>(clock, max_sleep)) {}

TimerQueue::~TimerQueue() { shutdown(); }

TimerQueue::Id TimerQueue::after(std::chrono::milliseconds delay, Task task) {
  return add(state_->clock.now() + delay, std::chrono::milliseconds(0), std::move(task));
}

TimerQueue::Id TimerQueue::at(TimePoint when, Task task) {
  return add(when, std::chrono::milliseconds(0), std::move(task));
}

TimerQueue::Id TimerQueue::every(std::chrono::milliseconds first, std::chrono::milliseconds period,
                                 Task task) {
  return add(state_->clock.now() + first, std::max(period, std::chrono::milliseconds(1)),
             std::move(task));
}

TimerQueue::Id TimerQueue::add(TimePoint due, std::chrono::milliseconds period, Task task) {
  Id id = 0;
  {
    std::lock_guard lock(state_->mu);
    if (state_->stopping) return 0;
    id = state_->next_id++;
    state_->pending.emplace(id, Entry{due, period, std::move(task)});
    if (!state_->started) {
      state_->started = true;
      thread_.start(name_, [state = state_] { run(state); });
    }
  }
  state_->changed.notify_all();
  return id;
}

bool TimerQueue::cancel(Id id) {
  std::lock_guard lock(state_->mu);
  if (id != 0 && id == state_->running && !state_->running_cancelled) {
    state_->running_cancelled = true;
    return true;
  }
  return state_->pending.erase(id) > 0;
}

void TimerQueue::shutdown() {
  std::map<Id, Entry> dropped;  // destroyed outside the lock: a task may own anything
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
    dropped.swap(state_->pending);
    // From a task, the thread ends once the task returns; OwnedThreads lets it go.
    if (std::this_thread::get_id() == state_->worker) {
      state_->changed.notify_all();
      return;
    }
  }
  state_->changed.notify_all();
  thread_.join_all();
}

void TimerQueue::run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mu);
  state->worker = std::this_thread::get_id();
  while (!state->stopping) {
    if (state->pending.empty()) {
      state->changed.wait(lock);
      continue;
    }
    // Ids grow with each task, so the first of equal due times is the older one.
    auto next =
        std::min_element(state->pending.begin(), state->pending.end(),
                         [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    const TimePoint now = state->clock.now();
    if (next->second.due > now) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next->second.due - now);
      state->changed.wait_for(lock, std::min(left, state->max_sleep));
      continue;
    }
    const Id id = next->first;
    Entry entry = std::move(next->second);
    state->pending.erase(next);
    state->running = id;
    state->running_cancelled = false;
    lock.unlock();
    try {
      entry.task();
    } catch (...) {
      // A task reports its own failures; the queue goes on with the others.
    }
    lock.lock();
    state->running = 0;
    if (entry.period.count() > 0 && !state->running_cancelled && !state->stopping) {
      entry.due = state->clock.now() + entry.period;
      state->pending.emplace(id, std::move(entry));
    } else {
      // Let the task go with the lock released: what it holds may do anything as it ends.
      lock.unlock();
      entry.task = nullptr;
      lock.lock();
    }
  }
}

namespace {

struct Repeat {
  TimerQueue& timers;
  OwnedThreads& threads;
  std::string name;
  std::chrono::milliseconds period;
  std::function<void()> work;
};

void schedule_repeat(const std::shared_ptr<Repeat>& r, std::chrono::milliseconds delay) {
  r->timers.after(delay, [r] {
    r->threads.start(r->name, [r] {
      r->work();
      schedule_repeat(r, r->period);
    });
  });
}

void look_at(TimerQueue& timers, const Event& event, std::chrono::milliseconds poll,
             std::optional<TimePoint> until, const Clock& clock,
             std::shared_ptr<TimerQueue::Task> then) {
  if (event.is_set() || (until && clock.now() >= *until)) {
    (*then)();
    return;
  }
  timers.after(poll, [&timers, &event, poll, until, &clock, then] {
    look_at(timers, event, poll, until, clock, then);
  });
}

}  // namespace

void repeat_on_thread(TimerQueue& timers, OwnedThreads& threads, const std::string& name,
                      std::chrono::milliseconds first, std::chrono::milliseconds period,
                      std::function<void()> work) {
  schedule_repeat(std::make_shared<Repeat>(Repeat{timers, threads, name, period, std::move(work)}),
                  first);
}

void when_set(TimerQueue& timers, const Event& event, std::chrono::milliseconds poll,
              std::optional<std::chrono::milliseconds> limit, TimerQueue::Task then) {
  const Clock& clock = timers.clock();
  std::optional<TimePoint> until;
  if (limit) until = clock.now() + *limit;
  auto task = std::make_shared<TimerQueue::Task>(std::move(then));
  timers.after(std::chrono::milliseconds(0), [&timers, &event, poll, until, &clock, task] {
    look_at(timers, event, poll, until, clock, task);
  });
}

}  // namespace qa
