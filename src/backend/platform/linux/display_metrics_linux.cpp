#include "backend/platform/display_metrics.h"

namespace qa {

// The window is sized by the default rule here.
DisplayMetrics* host_display_metrics() { return nullptr; }

}  // namespace qa
