#include "backend/platform/appkit_status_bar.h"

namespace qa {

// The Objective-C binding is not written yet: on macOS the tray toolkit is the
// fall-back until it is.
AppKitLoad host_appkit() {
#if defined(__APPLE__)
  return {nullptr, "AppKit 桥接尚未接入"};
#else
  return {nullptr, "AppKit 仅在 macOS 上可用"};
#endif
}

}  // namespace qa
