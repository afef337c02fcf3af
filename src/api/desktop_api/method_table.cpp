#include "api/desktop_api/method_table.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qa {

const std::vector<ApiMethod> DESKTOP_API_METHODS = {
    {"get_bootstrap", {}},
    {"check_login_status", {}},
    {"login", {"payload"}},
    {"register", {"payload"}},
    {"bind_device_api", {"payload"}},
    {"logout", {}},
    {"get_dashboard", {}},
    {"get_dashboard_data", {"include_tokens"}},
    {"get_runtime_state", {"include_tokens"}},
    {"get_open_api_key", {"regenerate"}},
    {"get_log_calendar", {"month"}},
    {"get_log_day", {"day_key"}},
    {"get_log_entry", {"entry_id"}},
    {"save_settings", {"payload"}},
    {"get_autostart_status", {}},
    {"get_config_status", {}},
    {"toggle_autostart", {"payload"}},
    {"capture_now", {}},
    {"open_log_dir", {}},
    {"get_app_version", {}},
    {"check_update", {}},
    {"download_update", {"payload"}},
    {"install_update", {}},
    {"skip_update", {"payload"}},
    {"get_update_progress", {}},
    {"open_download_page", {}},
    {"quit_app", {}},
    {"create_report", {"payload"}},
    {"get_reports", {}},
    {"get_report_detail", {"report_id"}},
    {"delete_report", {"report_id"}},
    {"get_work_summary", {"work_date"}},
    {"generate_work_summary", {}},
};

std::string describe_desktop_api_methods() {
  static constexpr std::array<std::string_view, 3> not_listed = {
      "get_autostart_status", "get_config_status", "toggle_autostart"};
  std::string text;
  for (const auto& method : DESKTOP_API_METHODS) {
    if (std::ranges::find(not_listed, method.name) != not_listed.end()) continue;
    if (!text.empty()) text += ", ";
    text += method.name;
  }
  return text;
}

}  // namespace qa
