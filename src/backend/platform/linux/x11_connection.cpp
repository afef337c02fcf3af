#include "backend/platform/linux/x11_connection.h"

#include <atomic>
#include <utility>

namespace qa {

namespace {

std::mutex x_errors_mutex;
std::atomic<Display*> guarded_display{nullptr};
std::atomic<int (*)(Display*, XErrorEvent*)> previous_handler{nullptr};
int recorded_error = 0;
thread_local int guard_depth = 0;

int record_x_error(Display* display, XErrorEvent* event) {
  if (display == guarded_display.load()) {
    if (!recorded_error) recorded_error = event->error_code;
    return 0;
  }
  const auto previous = previous_handler.load();
  return previous ? previous(display, event) : 0;
}

}  // namespace

XErrorGuard::XErrorGuard(Display* display) {
  if (guard_depth++ > 0) return;
  lock_ = std::unique_lock(x_errors_mutex);
  guarded_display = display;
  recorded_error = 0;
  previous_handler = XSetErrorHandler(record_x_error);
}

XErrorGuard::~XErrorGuard() {
  if (--guard_depth > 0) return;
  XSetErrorHandler(previous_handler.load());
  guarded_display = nullptr;
}

bool XErrorGuard::sync_ok(Display* display) {
  XSync(display, False);
  return std::exchange(recorded_error, 0) == 0;
}

DisplayHandle::~DisplayHandle() {
  if (!display) return;
  XErrorGuard turn(display);
  XCloseDisplay(display);
}

}  // namespace qa
