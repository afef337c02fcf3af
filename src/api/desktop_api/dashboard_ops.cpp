// The start payload, the dashboard, the runtime state, the statistics and the token
// statistics cache.

#include "api/desktop_api/dashboard_ops.h"
#include "api/desktop_api/api_args.h"
#include "api/desktop_api/api_result.h"
#include "core/path_text.h"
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

// A payload member as a call argument: absent or null leaves it out.
std::optional<std::string> optional_text(const Json& payload, std::string_view key) {
  const Json* v = find_member(payload, key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return arg_text(*v);
}

}  // namespace

DashboardOps::DashboardOps(WebRecorderApp& app, CloudAPI& cloud, SessionOps& session,
                           SettingsOps& settings)
    : app_(app), cloud_(cloud), session_(session), settings_(settings) {}

DashboardOps::~DashboardOps() {
  {
    std::lock_guard lock(token_stats_refresh_lock_);
    token_stats_stopping_ = true;
  }
  token_stats_refresh_.join_all();
}

void DashboardOps::register_with(ApiDispatcher& d) {
  d.add("get_bootstrap", [this] { return get_bootstrap(); });
  d.add("get_dashboard", [this] { return dashboard_data(true); });
  d.add("get_dashboard_data", optional_arg("include_tokens", false),
        [this](const Json& t) { return dashboard_data(truthy(t)); });
  d.add("get_runtime_state", optional_arg("include_tokens", false),
        [this](const Json& t) { return runtime_state(truthy(t)); });
  d.add("get_idle_stats", required_arg("payload"),
        [this](const Json& p) { return get_idle_stats(p); });
  d.add("get_timeline", optional_arg("payload", nullptr),
        [this](const Json& p) { return get_timeline(p); });
}

TokenStats DashboardOps::collect_token_stats() {
  if (cloud_.is_logged_in()) {
    try {
      if (auto stats = token_stats_from_cloud(cloud_.get_stats())) return *stats;
    } catch (const std::exception&) {
      // The local files answer instead.
    }
  }
  const TokenTotals usage = aggregate_tokens_from_activity_logs(app_.settings().files().log_dir);
  return make_token_stats(usage.total_tokens, usage.input_tokens, usage.output_tokens,
                          usage.files_with_usage);
}

void DashboardOps::schedule_token_stats_refresh() {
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

TokenStats DashboardOps::load_token_stats(bool refresh) {
  if (refresh) schedule_token_stats_refresh();
  std::lock_guard lock(token_stats_lock_);
  return token_stats_cache_;
}

bool DashboardOps::token_stats_refreshing() {
  std::lock_guard lock(token_stats_refresh_lock_);
  return token_stats_refreshing_;
}

Json DashboardOps::runtime_state(bool include_tokens) {
  const TokenStats tokens = load_token_stats(include_tokens);
  Json state = {{"success_count", app_.success_count()},
                {"pending_llm_count", app_.pending_llm_count()},
                {"status_messages", app_.status_messages()}};
  state.update(token_fields(tokens));
  return state;
}

Json DashboardOps::dashboard_data(bool include_tokens) {
  static const std::string title = std::string(APP_NAME).append(" 控制台");
  return {{"title", title},
          {"log_dir", path_utf8(cloud_.paths().LOG_DIR)},
          {"user", session_.user_payload()},
          {"runtime", runtime_state(include_tokens)},
          {"settings", settings_.settings_payload()}};
}

Json DashboardOps::get_bootstrap() {
  const bool logged_in = cloud_.is_logged_in();
  return {{"app_name", APP_NAME},
          {"app_version", APP_VERSION},
          {"logged_in", logged_in},
          {"device_id", cloud_.device_id()},
          {"user", session_.user_payload()},
          {"initial_route", logged_in ? "/dashboard" : "/login"},
          {"log_dir", path_utf8(cloud_.paths().LOG_DIR)},
          {"autostart", settings_.get_autostart_status()},
          {"config_status", settings_.get_config_status()},
          {"dashboard", logged_in ? dashboard_data(false) : Json(nullptr)}};
}

Json DashboardOps::get_idle_stats(const Json& payload) {
  return guarded("查询闲置统计失败：", [&]() -> Json {
    std::optional<std::string> device_id = cloud_.device_id();
    if (find_member(payload, "device_id") != nullptr)
      device_id = optional_text(payload, "device_id");
    return cloud_.get_idle_stats(optional_text(payload, "start_date"),
                                 optional_text(payload, "end_date"), device_id);
  });
}

Json DashboardOps::get_timeline(const Json& payload) {
  return guarded("查询时段分布失败：", [&]() -> Json {
    return cloud_.get_timeline(optional_text(payload, "start_date"),
                               optional_text(payload, "end_date"));
  });
}

}  // namespace qa
