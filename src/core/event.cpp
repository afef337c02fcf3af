#include "core/event.h"

namespace qa {

void Event::set() {
  // Notify under the lock: a waiter that wakes may destroy the event right away.
  std::lock_guard lock(mu_);
  set_ = true;
  cv_.notify_all();
}

void Event::clear() {
  std::lock_guard lock(mu_);
  set_ = false;
}

bool Event::is_set() const {
  std::lock_guard lock(mu_);
  return set_;
}

void Event::wait() const {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return set_; });
}

}  // namespace qa
