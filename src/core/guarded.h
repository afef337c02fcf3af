#pragma once
// One value behind its own mutex, read and written whole: for fields that many threads
// share and that need no lock held across calls.

#include <mutex>
#include <utility>

namespace qa {

template <class T>
class Guarded {
 public:
  explicit Guarded(T value = {}) : value_(std::move(value)) {}
  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mu_;
  T value_;
};

}  // namespace qa
