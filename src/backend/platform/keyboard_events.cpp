#include "backend/platform/keyboard_events.h"

namespace qa {

#if !defined(_WIN32)
KeyboardHookApi* host_keyboard_hook() { return nullptr; }
#endif
#if !defined(__APPLE__)
QuartzEventApi* host_quartz_events() { return nullptr; }
#endif

}  // namespace qa
