#pragma once
// The window that has the keyboard focus: which application it belongs to and its
// title, so that the recorder can leave private windows alone.

#include <memory>
#include <optional>
#include <string>

namespace qa {

struct ActiveWindow {
  // The application: the X window's class (WM_CLASS, instance and class joined by a
  // blank) on Linux, the process image's file name on Windows, the application's name
  // on macOS.
  std::string app;
  std::string title;  // UTF-8
};

class ActiveWindowSource {
 public:
  virtual ~ActiveWindowSource() = default;
  // nullopt when no window has the focus or the system does not say.
  virtual std::optional<ActiveWindow> active_window() = 0;
};

// The system's own; one that always answers nullopt where there is none.
std::unique_ptr<ActiveWindowSource> host_active_window_source();

}  // namespace qa
