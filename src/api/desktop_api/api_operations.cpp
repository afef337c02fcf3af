// The name, arguments and defaults of every public operation, as the bridge calls them.

#include "api/desktop_api/desktop_web_api.h"

namespace qa {

namespace {

ApiParam required(std::string name) { return {std::move(name), std::nullopt}; }
ApiParam optional(std::string name, Json default_value) {
  return {std::move(name), std::move(default_value)};
}

}  // namespace

void DesktopWebApi::build_dispatcher() {
  using Args = const std::vector<Json>&;
  auto add = [this](std::string name, std::vector<ApiParam> params, std::function<Json(Args)> run) {
    dispatcher_.add({std::move(name), std::move(params), std::move(run)});
  };
  auto add0 = [&add](std::string name, std::function<Json()> run) {
    add(std::move(name), {}, [run = std::move(run)](Args) { return run(); });
  };
  auto add1 = [&add](std::string name, ApiParam param, std::function<Json(const Json&)> run) {
    add(std::move(name), {std::move(param)}, [run = std::move(run)](Args a) { return run(a[0]); });
  };

  // Start payload and dashboard.
  add0("get_bootstrap", [this] { return get_bootstrap(); });
  add0("get_dashboard", [this] { return get_dashboard(); });
  add1("get_dashboard_data", optional("include_tokens", false),
       [this](const Json& t) { return get_dashboard_data(t); });
  add1("get_runtime_state", optional("include_tokens", false),
       [this](const Json& t) { return get_runtime_state(t); });

  // Session.
  add0("check_login_status", [this] { return check_login_status(); });
  add1("login", required("payload"), [this](const Json& p) { return login(p); });
  add1("register", required("payload"), [this](const Json& p) { return register_user(p); });
  add1("bind_device_api", required("payload"),
       [this](const Json& p) { return bind_device_api(p); });
  add0("logout", [this] { return logout(); });
  add1("get_open_api_key", optional("regenerate", false),
       [this](const Json& r) { return get_open_api_key(r); });

  // Log views.
  add1("get_log_calendar", optional("month", ""),
       [this](const Json& m) { return get_log_calendar(m); });
  add1("get_log_day", required("day_key"), [this](const Json& d) { return get_log_day(d); });
  add1("get_log_entry", required("entry_id"), [this](const Json& e) { return get_log_entry(e); });
  add1("get_log_day_timeline", required("day_key"),
       [this](const Json& d) { return get_log_day_timeline(d); });
  add1("search_logs", required("payload"), [this](const Json& p) { return search_logs(p); });
  add1("get_week_numbers", optional("day_key", ""),
       [this](const Json& d) { return get_week_numbers(d); });

  // Start at login, settings, capture and the log folder.
  add0("get_autostart_status", [this] { return get_autostart_status(); });
  add0("get_config_status", [this] { return get_config_status(); });
  add1("toggle_autostart", required("payload"),
       [this](const Json& p) { return toggle_autostart(p); });
  add1("save_settings", required("payload"), [this](const Json& p) { return save_settings(p); });
  add0("capture_now", [this] { return capture_now(); });
  add0("open_log_dir", [this] { return open_log_dir(); });

  // Reports.
  add1("create_report", required("payload"), [this](const Json& p) { return create_report(p); });
  add("get_reports", {optional("page", 1), optional("limit", 50)},
      [this](Args a) { return get_reports(a[0], a[1]); });
  add1("get_report_detail", required("report_id"),
       [this](const Json& id) { return get_report_detail(id); });
  add1("delete_report", required("report_id"),
       [this](const Json& id) { return delete_report(id); });

  // Summaries and statistics.
  add1("get_work_summary", optional("work_date", ""),
       [this](const Json& d) { return get_work_summary(d); });
  add0("generate_work_summary", [this] { return generate_work_summary(); });
  add1("get_idle_stats", required("payload"), [this](const Json& p) { return get_idle_stats(p); });
  add1("get_timeline", optional("payload", nullptr),
       [this](const Json& p) { return get_timeline(p); });

  // Update flow and browser pages.
  add0("check_update", [this] { return check_update(); });
  add1("download_update", optional("payload", nullptr),
       [this](const Json& p) { return download_update(p); });
  add0("install_update", [this] { return install_update(); });
  add1("skip_update", required("payload"), [this](const Json& p) { return skip_update(p); });
  add0("get_update_progress", [this] { return get_update_progress(); });
  add0("open_download_page", [this] { return open_download_page(); });
  add0("open_lobster_page", [this] { return open_lobster_page(); });

  // PDF file and version.
  add1("select_pdf_save_path", optional("default_filename", "report.pdf"),
       [this](const Json& n) { return select_pdf_save_path(n); });
  add("save_pdf_to_path", {required("base64_pdf"), required("file_path")},
      [this](Args a) { return save_pdf_to_path(a[0], a[1]); });
  add0("get_app_version", [this] { return get_app_version(); });

  // The user's control over recording: the pause, the indicator and private windows.
  add0("get_recording_state", [this] { return get_recording_state(); });
  add1("pause_recording", required("payload"),
       [this](const Json& p) { return pause_recording(p); });
  add0("resume_recording", [this] { return pause_recording(Json{{"duration", "off"}}); });
  add0("get_private_windows", [this] { return get_private_windows(); });
  add1("save_private_windows", required("payload"),
       [this](const Json& p) { return save_private_windows(p); });

  // Window.
  add0("quit_app", [this] { return quit_app(); });
  add0("show_window", [this] {
    show_window();
    return Json(nullptr);
  });
  add0("open_logs_view", [this] {
    open_logs_view();
    return Json(nullptr);
  });
}

}  // namespace qa
