#pragma once
// The window group: the main window, its close to the tray, the quit and the page's
// window operations (quit_app, show_window, open_logs_view). The window and the tray's
// stop are set by the run that owns them and may be absent.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "api/desktop_api/api_dispatcher.h"
#include "api/desktop_api/api_options.h"
#include "api/desktop_api/delayed_calls.h"
#include "backend/platform/window.h"
#include "controllers/web_recorder/web_recorder_app.h"

namespace qa {

class WindowOps {
 public:
  WindowOps(WebRecorderApp& app, const DesktopApiOptions& options, DelayedCalls& timers);
  void register_with(ApiDispatcher& dispatcher);

  void set_window(Window* window) { window_.store(window); }
  Window* window() const { return window_.load(); }
  // How start-up stops the tray front when the program quits.
  void set_tray(std::function<void()> stop_tray);
  void show_window();
  void open_logs_view();
  // True lets the close proceed; false cancels it and hides the window instead.
  bool handle_window_closing();
  Json quit_app();
  bool window_close_allowed() const { return allow_window_close_.load(); }
  void allow_window_close() { allow_window_close_.store(true); }

 private:
  void hide_to_tray();

  WebRecorderApp& app_;
  const DesktopApiOptions& options_;
  DelayedCalls& timers_;
  std::atomic<Window*> window_{nullptr};
  std::atomic<bool> window_destroyed_{false};
  std::mutex tray_mu_;  // guards stop_tray_
  std::function<void()> stop_tray_;
  std::atomic<bool> allow_window_close_{false};
};

}  // namespace qa
