#pragma once
// The engine's waits shrunk to milliseconds, the hourly and periodic ones pushed out of
// a test's way.

#include <chrono>

#include "controllers/web_recorder/recorder_timing.h"

namespace qa::test {

inline RecorderTiming fast_timing() {
  using ms = std::chrono::milliseconds;
  RecorderTiming t;
  t.interval_second = ms(1);
  t.startup_delay = ms(5);
  t.config_retry = ms(2);
  t.idle_flush = ms(3600000);
  t.config_ready_wait = ms(50);
  t.device_status_first = ms(3600000);
  t.device_status_period = ms(3600000);
  t.summary_check_delay = ms(5);
  return t;
}

}  // namespace qa::test
