#include "backend/platform/appkit_status_bar.h"

namespace qa {

#if !defined(__APPLE__)
AppKitLoad host_appkit() { return {nullptr, "AppKit 仅在 macOS 上可用"}; }
#endif

}  // namespace qa
