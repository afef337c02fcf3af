#pragma once
// What start-up asks of the system about the primary screen before it sizes the main
// window. Each call answers false where the system lacks the function, so the portable
// logic can fall back the way the platform's documentation describes.

#include <optional>
#include <utility>

namespace qa {

class DisplayMetrics {
 public:
  virtual ~DisplayMetrics() = default;

  // Windows: SetProcessDpiAwarenessContext(context), SetProcessDpiAwareness(value)
  // (shcore) and SetProcessDPIAware(); false when the function is missing.
  virtual bool set_process_dpi_awareness_context(long context) = 0;
  virtual bool set_process_dpi_awareness(int value) = 0;
  virtual bool set_process_dpi_aware() = 0;
  // Windows: GetSystemMetrics(index).
  virtual int system_metric(int index) = 0;
  // macOS: the main display's size in pixels (CGMainDisplayID, CGDisplayPixelsWide and
  // CGDisplayPixelsHigh); nullopt when CoreGraphics cannot be reached.
  virtual std::optional<std::pair<long, long>> main_display_pixels() = 0;
};

// This system's metrics; nullptr where there are none (Linux and other systems).
DisplayMetrics* host_display_metrics();

}  // namespace qa
