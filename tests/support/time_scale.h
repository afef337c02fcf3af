#pragma once
// Real-time limits in tests: the time that ends a test that would otherwise hang, and
// whole-call deadlines that a call is expected to meet. Sanitizers, Wine and a busy
// machine make everything slower at once, so one factor stretches them all:
// QA_TEST_TIME_SCALE (1 when unset; the test scripts set it, a user may too).
// Limits that a test expects to be hit stay as they are: a slower machine only makes
// them fire sooner relative to the work.

#include <chrono>

namespace qa::test {

double time_scale();

template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> limit) {
  const auto ms = std::chrono::duration<double, std::milli>(limit).count() * time_scale();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

}  // namespace qa::test
