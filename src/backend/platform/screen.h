#pragma once
// What the capture component needs of each system's screen, one small interface per
// system, so that the listing and capture rules are written once above them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/platform/process.h"
#include "backend/platform/raw_image.h"

namespace qa {

// Displays without a platform of their own (Linux and the rest): one grab of the main
// screen.
class MainScreenApi {
 public:
  virtual ~MainScreenApi() = default;
  // Throws std::runtime_error with the display system's message.
  virtual PixelFrame grab_main_screen() = 0;
  // nullopt when the pointer cannot be read.
  virtual std::optional<std::pair<int, int>> query_pointer() = 0;
};

// One monitor as GetMonitorInfoW reports it.
struct WindowsMonitorInfo {
  bool info_ok = true;  // false when GetMonitorInfoW failed for this handle
  long left = 0, top = 0, right = 0, bottom = 0;
  unsigned long flags = 0;  // MONITORINFOF_PRIMARY = 1
  std::u16string device;    // szDevice, at most 32 units, may hold NULs
};

class WindowsScreenApi {
 public:
  virtual ~WindowsScreenApi() = default;
  // GetCursorPos: nullopt when it answered zero.
  virtual std::optional<std::pair<int, int>> get_cursor_pos() = 0;
  // One entry per EnumDisplayMonitors callback, in the system's order.
  virtual std::vector<WindowsMonitorInfo> enum_display_monitors() = 0;
  // Grab of a rectangle of the whole virtual desktop; throws std::runtime_error.
  virtual PixelFrame grab_virtual_desktop(long left, long top, long right, long bottom) = 0;
};

struct CGPointValue {
  double x = 0, y = 0;
};
struct CGRectValue {
  double x = 0, y = 0, width = 0, height = 0;
};

// The CoreGraphics / CoreFoundation entry points, as loaded from the system
// frameworks. Calls may throw std::runtime_error when an entry point is missing.
class MacosScreenApi {
 public:
  virtual ~MacosScreenApi() = default;
  virtual void* cg_event_create() = 0;  // CGEventCreate(NULL); nullptr on failure
  virtual CGPointValue cg_event_get_location(void* event) = 0;
  virtual void cf_release(void* ref) = 0;
  virtual std::int32_t cg_get_active_display_list(std::uint32_t capacity, std::uint32_t* ids,
                                                  std::uint32_t* count) = 0;
  virtual std::uint32_t cg_main_display_id() = 0;
  virtual CGRectValue cg_display_bounds(std::uint32_t display) = 0;
};

enum class ScreenSystem { windows, macos, other };

// The screen of the running system. Only the member for `system` is used; the
// process runner serves the macOS capture tool.
struct ScreenBackend {
  ScreenSystem system = ScreenSystem::other;
  std::shared_ptr<WindowsScreenApi> windows;
  std::shared_ptr<MacosScreenApi> macos;
  std::shared_ptr<MainScreenApi> main_screen;
  std::shared_ptr<ProcessRunner> processes;
};

// The real backend of the host system (defined in linux/, windows/ or macos/).
ScreenBackend host_screen_backend();

}  // namespace qa
