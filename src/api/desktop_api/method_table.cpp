#include "api/desktop_api/method_table.h"

#include <algorithm>

namespace qa {

const std::array<std::string_view, 33> DESKTOP_API_METHODS = {
    "get_bootstrap",
    "check_login_status",
    "login",
    "register",
    "bind_device_api",
    "logout",
    "get_dashboard",
    "get_dashboard_data",
    "get_runtime_state",
    "get_open_api_key",
    "get_log_calendar",
    "get_log_day",
    "get_log_entry",
    "save_settings",
    "get_autostart_status",
    "get_config_status",
    "toggle_autostart",
    "capture_now",
    "open_log_dir",
    "get_app_version",
    "check_update",
    "download_update",
    "install_update",
    "skip_update",
    "get_update_progress",
    "open_download_page",
    "quit_app",
    "create_report",
    "get_reports",
    "get_report_detail",
    "delete_report",
    "get_work_summary",
    "generate_work_summary",
};

std::string describe_desktop_api_methods() {
  static constexpr std::array<std::string_view, 3> not_listed = {
      "get_autostart_status", "get_config_status", "toggle_autostart"};
  std::string text;
  for (const auto name : DESKTOP_API_METHODS) {
    if (std::ranges::find(not_listed, name) != not_listed.end()) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace qa
