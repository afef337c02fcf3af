#include "api/desktop_api/delayed_calls.h"

namespace qa {

DelayedCalls::~DelayedCalls() { cancel_all(); }

void DelayedCalls::run_after(const std::string& thread_name, std::chrono::milliseconds delay,
                             std::function<void()> call) {
  std::lock_guard lock(mu_);
  if (cancelled_.is_set()) return;
  timers_.start(thread_name, [this, delay, call = std::move(call)] {
    if (!cancelled_.wait_for(delay)) call();
  });
}

void DelayedCalls::cancel_all() {
  {
    std::lock_guard lock(mu_);
    cancelled_.set();
  }
  // A timer whose own call ends us is let go; it returns right after.
  timers_.join_all();
}

}  // namespace qa
