#include "api/desktop_api/delayed_calls.h"

#include "core/worker_pool.h"

namespace qa {

DelayedCalls::~DelayedCalls() { cancel_all(); }

void DelayedCalls::reap_finished() {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->done->is_set()) {
      it->thread.join();
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void DelayedCalls::run_after(const std::string& thread_name, std::chrono::milliseconds delay,
                             std::function<void()> call) {
  std::lock_guard lock(mu_);
  if (cancelled_.is_set()) return;
  reap_finished();
  Timer& timer = timers_.emplace_back();
  timer.thread = std::thread([this, thread_name, delay, call = std::move(call), done = timer.done] {
    set_current_thread_name(thread_name);
    if (!cancelled_.wait_for(delay)) {
      try {
        call();
      } catch (...) {
        // A timer has nobody to report to; its call handles what matters itself.
      }
    }
    done->set();
  });
}

void DelayedCalls::cancel_all() {
  std::list<Timer> timers;
  {
    std::lock_guard lock(mu_);
    cancelled_.set();
    timers.swap(timers_);
  }
  for (auto& timer : timers) {
    if (timer.thread.joinable() && timer.thread.get_id() != std::this_thread::get_id()) {
      timer.thread.join();
    } else if (timer.thread.joinable()) {
      timer.thread.detach();  // the timer's own call ended us; it returns right after
    }
  }
}

}  // namespace qa
