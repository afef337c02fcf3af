// Start at login, the settings view, capture and the log folder.

#include <algorithm>

#include "api/desktop_api/api_key_mask.h"
#include "api/desktop_api/settings_ops.h"
#include "backend/runtime/constants.h"
#include "backend/settings/integrations_config.h"

namespace qa {

namespace {

long long whole_or(const Json& record, std::string_view key, long long fallback) {
  const Json* v = find_member(record, key);
  return v == nullptr ? fallback : whole_number(*v).value_or(fallback);
}

}  // namespace

SettingsOps::SettingsOps(WebRecorderApp& app, CloudAPI& cloud, const PlatformStartup& startup)
    : app_(app), cloud_(cloud), startup_(startup) {}

void SettingsOps::register_with(ApiDispatcher& d) {
  d.add("get_autostart_status", [this] { return get_autostart_status(); });
  d.add("get_config_status", [this] { return get_config_status(); });
  d.add("toggle_autostart", required_arg("payload"),
        [this](const Json& p) { return toggle_autostart(p); });
  d.add("save_settings", required_arg("payload"),
        [this](const Json& p) { return app_.apply_settings(p); });
  d.add("capture_now", [this] {
    app_.capture_now();
    return Json{{"ok", true}, {"message", "截图任务已提交"}};
  });
  d.add("open_log_dir", [this] {
    app_.open_log_dir();
    return Json{{"ok", true}, {"message", "已请求打开日志目录"}};
  });
  d.add("get_recording_state", [this] { return get_recording_state(); });
  d.add("pause_recording", required_arg("payload"),
        [this](const Json& p) { return pause_recording(p); });
  d.add("resume_recording", [this] { return pause_recording(Json{{"duration", "off"}}); });
  d.add("get_private_windows", [this] { return get_private_windows(); });
  d.add("save_private_windows", required_arg("payload"),
        [this](const Json& p) { return save_private_windows(p); });
}

Json SettingsOps::get_autostart_status() {
  return {{"supported", startup_.platform_startup_is_supported()},
          {"enabled", startup_.platform_startup_is_enabled()}};
}

Json SettingsOps::toggle_autostart(const Json& payload) {
  if (!startup_.platform_startup_is_supported()) {
    return {{"ok", false}, {"message", "当前平台不支持开机自启"}};
  }
  try {
    startup_.set_platform_startup(truthy_at(payload, "enabled"));
  } catch (const std::exception& e) {
    return {{"ok", false}, {"message", e.what()}};
  }
  return {{"ok", true}, {"enabled", startup_.platform_startup_is_enabled()}};
}

SettingsOps::MonitorPayloads SettingsOps::monitor_payloads() {
  Json listing = Json::array();
  for (auto& record : app_.screen().enumerate_windows_monitors())
    listing.push_back(std::move(record));
  const auto stored = app_.selected_monitor_indices();
  MonitorPayloads out;
  out.all_selected = !stored.has_value();
  std::vector<long long> indexes;
  long long position = 0;
  for (const auto& record : listing) indexes.push_back(whole_or(record, "index", position++));
  const std::vector<long long> effective = out.all_selected ? indexes : *stored;
  out.selection = effective;
  out.rows = Json::array();
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const Json& record = listing[i];
    const long long index = indexes[i];
    const Json* primary = find_member(record, "is_primary");
    out.rows.push_back({{"index", index},
                        {"name", "显示器 " + std::to_string(index + 1)},
                        {"width", whole_or(record, "width", 0)},
                        {"height", whole_or(record, "height", 0)},
                        {"is_primary", primary != nullptr && truthy(*primary)},
                        {"device", string_at(record, "device")},
                        {"selected", std::ranges::find(effective, index) != effective.end()}});
  }
  return out;
}

Json SettingsOps::settings_payload() {
  app_._sync_global_settings(false);
  MonitorPayloads monitors = monitor_payloads();
  const RecordingSettings s = app_.current_settings();
  const std::string key = !s.ark_api_key.empty()
                              ? s.ark_api_key
                              : get_stored_ark_api_key(cloud_.paths().INTEGRATIONS_PATH);
  Json models = Json::array();
  for (auto model : ARK_MODELS) models.push_back(std::string(model));
  return {{"readonly", true},
          {"source", "global"},
          {"ark_api_key", mask_api_key(key)},
          {"ark_model", s.ark_model},
          {"ark_models", std::move(models)},
          {"analysis_prompt", s.analysis_prompt},
          {"interval_sec", s.interval_sec},
          {"interval_min_sec", INTERVAL_MIN_SEC},
          {"interval_max_sec", INTERVAL_MAX_SEC},
          {"mouse_idle_cycles", s.mouse_idle_cycles},
          {"mouse_idle_min", MOUSE_IDLE_MIN},
          {"mouse_idle_max", MOUSE_IDLE_MAX},
          {"selected_monitor_indices", std::move(monitors.selection)},
          {"all_monitors_selected", monitors.all_selected},
          {"monitors", std::move(monitors.rows)}};
}

}  // namespace qa
