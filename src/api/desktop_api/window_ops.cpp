#include "api/desktop_api/window_ops.h"

#include "core/best_effort.h"

namespace qa {

namespace {

constexpr const char* kWindowHiddenStatus = "窗口已隐藏，可从 Dock 或菜单栏重新打开";
constexpr const char* kLogsRouteScript = "window.location.hash = '#/logs'";

}  // namespace

WindowOps::WindowOps(WebRecorderApp& app, const DesktopApiOptions& options, DelayedCalls& timers)
    : app_(app), options_(options), timers_(timers) {}

void WindowOps::register_with(ApiDispatcher& d) {
  d.add("quit_app", [this] { return quit_app(); });
  d.add("show_window", [this] {
    show_window();
    return Json(nullptr);
  });
  d.add("open_logs_view", [this] {
    open_logs_view();
    return Json(nullptr);
  });
}

void WindowOps::set_tray(std::function<void()> stop_tray) {
  std::lock_guard lock(tray_mu_);
  stop_tray_ = std::move(stop_tray);
}

void WindowOps::show_window() {
  Window* w = window();
  if (w == nullptr) return;
  ignoring_failures([w] { w->show(); });
  ignoring_failures([w] { w->restore(); });
}

void WindowOps::open_logs_view() {
  show_window();
  Window* w = window();
  if (w == nullptr) return;
  ignoring_failures([w] { w->evaluate_js(kLogsRouteScript); });
}

void WindowOps::hide_to_tray() {
  Window* w = window();
  if (w == nullptr) return;
  ignoring_failures([w] { w->hide(); });
}

bool WindowOps::handle_window_closing() {
  if (allow_window_close_.load()) return true;
  Window* w = window();
  if (w != nullptr) {
    if (options_.platform == PlatformKind::windows) {
      ignoring_failures(
          [this] { timers_.run_after(options_.timing.hide_delay, [this] { hide_to_tray(); }); });
    } else {
      ignoring_failures([w] { w->hide(); });
      ignoring_failures([this] { app_._queue_status(kWindowHiddenStatus); });
    }
  }
  return false;
}

Json WindowOps::quit_app() {
  allow_window_close_.store(true);
  app_.shutdown();
  std::function<void()> stop_tray;
  {
    std::lock_guard lock(tray_mu_);
    stop_tray = stop_tray_;
  }
  if (stop_tray) stop_tray();
  Window* w = window();
  // A second quit (tray and page at once, or the delayed quit) must not destroy the
  // window twice.
  if (w != nullptr && !window_destroyed_.exchange(true)) ignoring_failures([w] { w->destroy(); });
  return {{"ok", true}};
}

}  // namespace qa
