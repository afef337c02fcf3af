#pragma once
// A settable flag that threads can wait on, with a time-out.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qa {

class Event {
 public:
  void set();
  void clear();
  bool is_set() const;
  // Waits until set or until d has passed; answers whether it is set.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> d) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, d, [this] { return set_; });
  }
  void wait() const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace qa
