#pragma once
// The two ways a capture fails, which callers record differently.

#include <stdexcept>
#include <string>

namespace qa {

// The selection cannot be satisfied (nothing selected, or an index no monitor has).
class MonitorSelectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static constexpr const char* kind_name = "MonitorSelectionError";
};

// Every other capture problem: no monitor, a failed grab, the capture tool, an image.
class ScreenCaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static constexpr const char* kind_name = "ScreenCaptureError";
};

}  // namespace qa
