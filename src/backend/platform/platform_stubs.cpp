// Platform facilities that some systems do not have.
#include "backend/platform/active_window.h"
#include "backend/platform/instance_channel.h"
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

#if !defined(__linux__) && !defined(_WIN32)
// macOS keeps one copy of an application itself.
InstanceClaim claim_instance(const std::filesystem::path&) { return {}; }
InstanceClaim claim_instance_when_free(const std::filesystem::path&) { return {}; }
std::unique_ptr<InstanceConnection> connect_to_running_copy(const std::filesystem::path&, int) {
  return nullptr;
}
#endif

#if !defined(_WIN32) && !defined(__linux__)
namespace {
// macOS: the frontmost application is not read yet; nothing is taken for private.
class NoActiveWindow final : public ActiveWindowSource {
 public:
  std::optional<ActiveWindow> active_window() override { return std::nullopt; }
};
}  // namespace
std::unique_ptr<ActiveWindowSource> host_active_window_source() {
  return std::make_unique<NoActiveWindow>();
}
#endif

}  // namespace qa
