#pragma once
// An Xlib connection of our own and the guard that turns its X errors into results
// instead of ending the process (Xlib's default).

#include <X11/Xlib.h>

#include <mutex>

namespace qa {

// Errors of the guarded connection are recorded; errors of other connections in the
// process (the window toolkit's) go on to the handler that was there. The handler is
// process-wide, so guards take turns; a guard inside a guard on the same thread adds
// nothing.
class XErrorGuard {
 public:
  explicit XErrorGuard(Display* display);
  ~XErrorGuard();
  XErrorGuard(const XErrorGuard&) = delete;
  XErrorGuard& operator=(const XErrorGuard&) = delete;
  // Waits for the server to have handled every request so far; true when none failed.
  bool sync_ok(Display* display);

 private:
  std::unique_lock<std::mutex> lock_;
};

// Each user opens its own connection, so threads never share a connection's state.
// libXext keeps one list of connections for all of them, which XShmQueryExtension adds
// to and XCloseDisplay takes from without a lock of its own: closing takes turns with
// the guarded calls like everything else that touches it.
struct DisplayHandle {
  Display* display = XOpenDisplay(nullptr);
  DisplayHandle() = default;
  ~DisplayHandle();
  DisplayHandle(const DisplayHandle&) = delete;
  DisplayHandle& operator=(const DisplayHandle&) = delete;
};

}  // namespace qa
