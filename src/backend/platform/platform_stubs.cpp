// Platform facilities that some systems do not have.
#include "backend/platform/instance_lock.h"
#include "backend/platform/instance_mutex.h"
#include "backend/platform/mac_application.h"
#include "backend/platform/tray.h"

namespace qa {

#if !defined(_WIN32)
// The named mutex is a Windows facility.
InstanceMutexApi* host_instance_mutex_api() { return nullptr; }
#endif

#if !defined(_WIN32)
// Other systems' trays come in modules.
std::unique_ptr<TrayToolkit> make_builtin_tray_toolkit() { return nullptr; }
#endif

#if !defined(__APPLE__)
MacApplication* host_mac_application(std::string* error) {
  if (error != nullptr) *error = "AppKit is a macOS library";
  return nullptr;
}
#endif

#if !defined(__linux__)
// Windows has its named mutex; macOS keeps one copy of an application itself.
InstanceClaim claim_instance(const std::filesystem::path&) { return {}; }
ShowAnswer ask_running_copy_to_show(const std::filesystem::path&) { return ShowAnswer::no_answer; }
#endif

}  // namespace qa
