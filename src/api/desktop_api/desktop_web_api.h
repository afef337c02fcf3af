#pragma once
// The one object through which the web front end reaches the system: the operation
// groups by area, each registering its operations with one dispatcher, which is the
// list of operations (names, arguments, defaults) that the bridge exposes. Every
// operation takes JSON-compatible arguments and answers one JSON object:
// success-style ({success, message, ...}), ok-style ({ok, ...}) or a plain payload.

#include <iosfwd>

#include "api/desktop_api/api_dispatcher.h"
#include "api/desktop_api/api_options.h"
#include "api/desktop_api/dashboard_ops.h"
#include "api/desktop_api/delayed_calls.h"
#include "api/desktop_api/log_ops.h"
#include "api/desktop_api/report_ops.h"
#include "api/desktop_api/session_ops.h"
#include "api/desktop_api/settings_ops.h"
#include "api/desktop_api/update_ops.h"
#include "api/desktop_api/window_ops.h"
#include "backend/platform/launcher.h"
#include "backend/runtime/cloud_api.h"
#include "controllers/web_recorder/web_recorder_app.h"

namespace qa {

class DesktopWebApi {
 public:
  DesktopWebApi(WebRecorderApp& app, CloudAPI& cloud, UpdateManager& updates,
                const PlatformStartup& startup, ProcessLauncher& launcher,
                DesktopApiOptions options = {});
  // Cancels the delayed calls before the groups they call into go.
  ~DesktopWebApi();
  DesktopWebApi(const DesktopWebApi&) = delete;
  DesktopWebApi& operator=(const DesktopWebApi&) = delete;

  // Every public operation by name, with its declared defaults.
  const ApiDispatcher& dispatcher() const { return dispatcher_; }

  // The groups whose own state the tests look at: the settings view, the token cache.
  SettingsOps& settings() { return settings_; }
  DashboardOps& dashboard() { return dashboard_; }

  // The window group's calls that the runs (window, tray, macOS) make.
  void set_window(Window* window) { window_.set_window(window); }
  void set_tray(std::function<void()> stop_tray) { window_.set_tray(std::move(stop_tray)); }
  void show_window() { window_.show_window(); }
  void open_logs_view() { window_.open_logs_view(); }
  bool handle_window_closing() { return window_.handle_window_closing(); }
  Json quit_app() { return window_.quit_app(); }
  bool window_close_allowed() const { return window_.window_close_allowed(); }
  // For the macOS quit request, which quits without going through quit_app.
  void allow_window_close() { window_.allow_window_close(); }

 private:
  const DesktopApiOptions options_;
  ApiDispatcher dispatcher_;
  DelayedCalls timers_;
  WindowOps window_;
  SessionOps session_;
  SettingsOps settings_;
  LogOps logs_;
  ReportOps reports_;
  DashboardOps dashboard_;
  UpdateOps updates_;
};

// Registers every operation of the API on the window: first all of them (what a
// toolkit's own discovery of the object would expose), then the method table's rows
// again, explicitly and in table order, so those stay callable whatever the first step
// did. Reports on console a row that fails and the number registered explicitly.
void ensure_api_methods_exposed(Window& window, const DesktopWebApi& api, std::ostream& console);

}  // namespace qa
