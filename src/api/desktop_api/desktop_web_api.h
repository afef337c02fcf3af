#pragma once
// The one object through which the web front end reaches the system. Every operation
// takes JSON-compatible arguments and answers one JSON object: success-style
// ({success, message, ...}), ok-style ({ok, ...}) or a plain payload. The page calls
// the operations by name through the dispatcher, which the bridge registers on the
// window.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/desktop_api/api_dispatcher.h"
#include "api/desktop_api/autostart_port.h"
#include "api/desktop_api/day_record_cache.h"
#include "api/desktop_api/delayed_calls.h"
#include "api/desktop_api/recorder_port.h"
#include "api/desktop_api/token_stats.h"
#include "api/desktop_api/update_port.h"
#include "backend/platform/launcher.h"
#include "backend/platform/window.h"
#include "backend/runtime/cloud_api.h"
#include "core/owned_threads.h"
#include "core/time.h"

namespace qa {

struct LogListing;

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
  // The user's home folder, for the older installations' log folder.
  std::filesystem::path home;
  // The outside agent platform's home page (the "lobster" page).
  std::string lobster_page_url = "https://openclaw.ai/";
};

class DesktopWebApi {
 public:
  DesktopWebApi(RecorderPort& app, CloudAPI& cloud, UpdatePort& updates,
                const AutostartPort& startup, ProcessLauncher& launcher,
                DesktopApiOptions options = {});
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

  // Log views. They never report a cloud failure: the views just show no records.
  Json get_log_calendar(const Json& month);
  Json get_log_day(const Json& day_key);
  Json get_log_entry(const Json& entry_id);
  // The cloud records of this device, fetched by pages of 100 until `limit`, handed to
  // `visit` one by one in the order received and not kept; visit returns false to stop.
  void fetch_cloud_logs(const std::optional<std::string>& start_date,
                        const std::optional<std::string>& end_date, std::size_t limit,
                        const std::function<bool(const Json& log)>& visit);
  static Json format_cloud_log_entry(const Json& log);
  // A day with each record's first sentence, its idle spans and numbers, and a search
  // of the descriptions over days; both answer success false when the cloud fails.
  Json get_log_day_timeline(const Json& day_key);
  Json search_logs(const Json& payload);
  // This week up to the given day (today when empty): records and idle time.
  Json get_week_numbers(const Json& day_key);

  // Start at login, settings, capture and the log folder.
  Json get_autostart_status();
  Json get_config_status();
  Json toggle_autostart(const Json& payload);
  Json save_settings(const Json& payload);
  Json capture_now();
  Json open_log_dir();

  // The user's control over recording. pause_recording takes {duration: "15m", "30m",
  // "1h", "tomorrow", "indefinite" or "off"}; the answers carry the recording state.
  Json get_recording_state();
  Json pause_recording(const Json& payload);
  Json get_private_windows();
  Json save_private_windows(const Json& payload);

  // Summaries and statistics.
  Json get_work_summary(const Json& work_date);
  Json generate_work_summary();
  Json get_idle_stats(const Json& payload);
  Json get_timeline(const Json& payload);

  // Saving a report as a PDF file.
  Json select_pdf_save_path(const Json& default_filename);
  Json save_pdf_to_path(const Json& base64_pdf, const Json& file_path);

  Json get_app_version();

  // Update flow and the two browser pages.
  Json check_update();
  Json download_update(const Json& payload);
  Json install_update();
  Json skip_update(const Json& payload);
  Json get_update_progress();
  Json open_download_page();
  Json open_lobster_page();

  // Reports.
  Json create_report(const Json& payload);
  Json get_reports(const Json& page, const Json& limit);
  Json get_report_detail(const Json& report_id);
  Json delete_report(const Json& report_id);

  // Start payload, dashboard and runtime state. Polls never wait for token figures:
  // they get the cache, and a refresh runs on one background thread.
  Json get_bootstrap();
  Json get_dashboard();
  Json get_dashboard_data(const Json& include_tokens);
  Json get_runtime_state(const Json& include_tokens);

  // Token statistics: fresh from the cloud (or the local files when that fails), and
  // the cached copy.
  TokenStats collect_token_stats();
  void schedule_token_stats_refresh();
  TokenStats load_token_stats(bool refresh = false);
  // Whether a refresh thread is running.
  bool token_stats_refreshing();

  struct MonitorPayloads {
    Json rows;       // one per listed monitor
    Json selection;  // the effective selection
    bool all_selected = false;
  };
  MonitorPayloads monitor_payloads();
  Json settings_payload();

 private:
  void build_dispatcher();
  std::string log_dir_text() const;
  Date today() const;
  Json runtime_state(bool include_tokens);
  Json dashboard_data(bool include_tokens);
  Json open_in_browser(const std::string& url, const char* done_message);
  LogListing search_listing(const Date& day, const Date& today_date);
  Window* window() const { return window_.load(); }

  RecorderPort& app_;
  CloudAPI& cloud_;
  UpdatePort& updates_;
  const AutostartPort& startup_;
  ProcessLauncher& launcher_;
  const DesktopApiOptions options_;
  ApiDispatcher dispatcher_;

  std::atomic<Window*> window_{nullptr};
  std::atomic<bool> window_destroyed_{false};
  std::mutex tray_mu_;  // guards stop_tray_
  std::function<void()> stop_tray_;
  std::atomic<bool> allow_window_close_{false};

  std::mutex token_stats_lock_;  // guards token_stats_cache_
  TokenStats token_stats_cache_;
  std::mutex token_stats_refresh_lock_;  // guards the two below
  bool token_stats_refreshing_ = false;
  bool token_stats_stopping_ = false;
  OwnedThreads token_stats_refresh_;  // at most one running "token-stats-refresh"
  DayRecordCache day_cache_;          // past days' records for the search

  // Last member: its threads call into the members above, so it stops first.
  DelayedCalls timers_;
};

// Registers every operation of the API on the window: first all of them (what a
// toolkit's own discovery of the object would expose), then the method table's rows
// again, explicitly and in table order, so those stay callable whatever the first step
// did. Reports on console a row that fails and the number registered explicitly.
void ensure_api_methods_exposed(Window& window, const DesktopWebApi& api, std::ostream& console);

}  // namespace qa
