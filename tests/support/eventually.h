#pragma once
// Waits for something another thread does, polling: the waits under test are
// milliseconds, the time-out (stretched by the test time factor) only ends a test that
// would otherwise hang.

#include <chrono>
#include <functional>
#include <thread>

#include "support/time_scale.h"

namespace qa::test {

inline bool eventually(const std::function<bool()>& cond,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return cond();
}

}  // namespace qa::test
