// The start payload, the dashboard, the runtime state, the settings view and the token
// statistics cache.

#include <algorithm>

#include "api/desktop_api/api_key_mask.h"
#include "api/desktop_api/desktop_web_api.h"
#include "backend/runtime/constants.h"
#include "backend/settings/integrations_config.h"
#include "version.h"

namespace qa {

namespace {

Json token_fields(const TokenStats& s) {
  return {{"total_tokens", s.total_tokens},
          {"total_tokens_text", s.total_tokens_text},
          {"input_tokens", s.input_tokens},
          {"output_tokens", s.output_tokens},
          {"token_file_count", s.token_file_count}};
}

long long whole_or(const Json& record, std::string_view key, long long fallback) {
  const Json* v = find_member(record, key);
  return v == nullptr ? fallback : whole_number(*v).value_or(fallback);
}

}  // namespace

TokenStats DesktopWebApi::collect_token_stats() {
  if (cloud_.is_logged_in()) {
    try {
      if (auto stats = token_stats_from_cloud(cloud_.get_stats())) return *stats;
    } catch (const std::exception&) {
      // The local files answer instead.
    }
  }
  const TokenTotals usage = app_.local_token_usage();
  return make_token_stats(usage.total_tokens, usage.input_tokens, usage.output_tokens,
                          usage.files_with_usage);
}

void DesktopWebApi::schedule_token_stats_refresh() {
  std::lock_guard lock(token_stats_refresh_lock_);
  if (token_stats_refreshing_ || token_stats_stopping_) return;
  token_stats_refreshing_ = true;
  token_stats_refresh_.start("token-stats-refresh", [this] {
    try {
      TokenStats fresh = collect_token_stats();
      std::lock_guard cache_lock(token_stats_lock_);
      token_stats_cache_ = std::move(fresh);
    } catch (...) {
      // The cache keeps the last figures.
    }
    std::lock_guard refresh_lock(token_stats_refresh_lock_);
    token_stats_refreshing_ = false;
  });
}

TokenStats DesktopWebApi::load_token_stats(bool refresh) {
  if (refresh) schedule_token_stats_refresh();
  std::lock_guard lock(token_stats_lock_);
  return token_stats_cache_;
}

bool DesktopWebApi::token_stats_refreshing() {
  std::lock_guard lock(token_stats_refresh_lock_);
  return token_stats_refreshing_;
}

Json DesktopWebApi::runtime_state(bool include_tokens) {
  const TokenStats tokens = load_token_stats(include_tokens);
  Json state = {{"success_count", app_.success_count()},
                {"pending_llm_count", app_.pending_llm_count()},
                {"status_messages", app_.status_messages()}};
  state.update(token_fields(tokens));
  return state;
}

DesktopWebApi::MonitorPayloads DesktopWebApi::monitor_payloads() {
  const Json listing = app_.list_monitors();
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

Json DesktopWebApi::settings_payload() {
  app_.sync_global_settings(false);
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

Json DesktopWebApi::dashboard_data(bool include_tokens) {
  static const std::string title = std::string(APP_NAME).append(" 控制台");
  return {{"title", title},
          {"log_dir", log_dir_text()},
          {"user", user_payload()},
          {"runtime", runtime_state(include_tokens)},
          {"settings", settings_payload()}};
}

Json DesktopWebApi::get_dashboard() { return dashboard_data(true); }

Json DesktopWebApi::get_dashboard_data(const Json& include_tokens) {
  return dashboard_data(truthy(include_tokens));
}

Json DesktopWebApi::get_runtime_state(const Json& include_tokens) {
  return runtime_state(truthy(include_tokens));
}

Json DesktopWebApi::get_bootstrap() {
  const bool logged_in = cloud_.is_logged_in();
  return {{"app_name", APP_NAME},
          {"app_version", APP_VERSION},
          {"logged_in", logged_in},
          {"device_id", cloud_.device_id()},
          {"user", user_payload()},
          {"initial_route", logged_in ? "/dashboard" : "/login"},
          {"log_dir", log_dir_text()},
          {"autostart", get_autostart_status()},
          {"config_status", get_config_status()},
          {"dashboard", logged_in ? dashboard_data(false) : Json(nullptr)}};
}

}  // namespace qa
