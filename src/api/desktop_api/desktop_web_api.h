#pragma once
// The one object through which the web front end reaches the system. Every operation
// takes JSON-compatible arguments and answers one JSON object: success-style
// ({success, message, ...}), ok-style ({ok, ...}) or a plain payload. The page calls
// the operations by name through the dispatcher, which the bridge registers on the
// window.

#include <atomic>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/desktop_api/api_dispatcher.h"
#include "api/desktop_api/delayed_calls.h"
#include "api/desktop_api/recorder_port.h"
#include "api/desktop_api/token_stats.h"
#include "backend/platform/window.h"
#include "backend/runtime/cloud_api.h"
#include "core/time.h"

namespace qa {

// Every wait of the API; tests shorten them.
struct DesktopApiTiming {
  // Windows: the hide after a cancelled close waits until the toolkit has finished
  // with the close event.
  std::chrono::milliseconds hide_delay{150};
  // After an installer was started, so the page gets the answer before we quit.
  std::chrono::milliseconds quit_delay{2000};
};

struct DesktopApiOptions {
  PlatformKind platform = HOST_PLATFORM;
  DesktopApiTiming timing;
  const Clock* clock = &SystemClock::instance();
  // The outside agent platform's home page (the "lobster" page).
  std::string lobster_page_url = "https://openclaw.ai/";
};

class DesktopWebApi {
 public:
  DesktopWebApi(RecorderPort& app, CloudAPI& cloud, DesktopApiOptions options = {});
  ~DesktopWebApi();
  DesktopWebApi(const DesktopWebApi&) = delete;
  DesktopWebApi& operator=(const DesktopWebApi&) = delete;

  // Every public operation by name, with its declared defaults.
  const ApiDispatcher& dispatcher() const { return dispatcher_; }

  // Window.
  void set_window(Window* window);
  // How start-up stops the tray front when the program quits.
  void set_tray(std::function<void()> stop_tray);
  void show_window();
  void open_logs_view();
  // True lets the close proceed; false cancels it and hides the window instead.
  bool handle_window_closing();
  void hide_to_tray();
  Json quit_app();
  bool window_close_allowed() const { return allow_window_close_.load(); }
  // For the macOS quit request, which quits without going through quit_app.
  void allow_window_close() { allow_window_close_.store(true); }

  // Session.
  Json check_login_status();
  Json login(const Json& payload);
  Json register_user(const Json& payload);
  Json bind_device_api(const Json& payload);
  Json logout();
  Json get_open_api_key(const Json& regenerate);

  // The logged-in user from the login session file; null when logged out.
  Json user_payload();

 private:
  void build_dispatcher();
  Window* window() const { return window_.load(); }

  RecorderPort& app_;
  CloudAPI& cloud_;
  const DesktopApiOptions options_;
  ApiDispatcher dispatcher_;

  std::atomic<Window*> window_{nullptr};
  std::atomic<bool> window_destroyed_{false};
  std::mutex tray_mu_;  // guards stop_tray_
  std::function<void()> stop_tray_;
  std::atomic<bool> allow_window_close_{false};

  // Last member: its threads call into the members above, so it stops first.
  DelayedCalls timers_;
};

// Registers every operation of the API on the window: first all of them (what a
// toolkit's own discovery of the object would expose), then the method table's rows
// again, explicitly and in table order, so those stay callable whatever the first step
// did. Reports on console a row that fails and the number registered explicitly.
void ensure_api_methods_exposed(Window& window, const DesktopWebApi& api, std::ostream& console);

}  // namespace qa
