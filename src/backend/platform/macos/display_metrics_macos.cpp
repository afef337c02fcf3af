// The main display's size on macOS, through CoreGraphics.
#include <CoreGraphics/CoreGraphics.h>

#include "backend/platform/display_metrics.h"

namespace qa {
namespace {

class MacDisplayMetrics final : public DisplayMetrics {
 public:
  bool set_process_dpi_awareness_context(long) override { return false; }
  bool set_process_dpi_awareness(int) override { return false; }
  bool set_process_dpi_aware() override { return false; }
  int system_metric(int) override { return 0; }
  std::optional<std::pair<long, long>> main_display_pixels() override {
    const CGDirectDisplayID display = CGMainDisplayID();
    return std::pair<long, long>(static_cast<long>(CGDisplayPixelsWide(display)),
                                 static_cast<long>(CGDisplayPixelsHigh(display)));
  }
};

}  // namespace

DisplayMetrics* host_display_metrics() {
  static MacDisplayMetrics metrics;
  return &metrics;
}

}  // namespace qa
