#pragma once
// Every wait of the recording engine, in one place, so tests can shrink them.

#include <chrono>

namespace qa {

struct RecorderTiming {
  using ms = std::chrono::milliseconds;
  // Length of one second of the capture interval (the interval itself is a setting).
  ms interval_second{1000};
  ms startup_delay{2000};
  ms config_retry{5000};
  ms idle_flush{60000};
  ms config_ready_wait{60000};  // before the first device-status period
  ms device_status_first{300000};
  ms device_status_period{1800000};
  ms summary_check_delay{4000};  // the work-summary check at start
};

}  // namespace qa
