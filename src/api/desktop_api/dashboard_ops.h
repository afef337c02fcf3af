#pragma once
// The dashboard group: the start payload, the dashboard, the runtime state, the idle
// statistics and the timeline. Polls never wait for token figures: they get the cache,
// and a refresh runs on one background thread that this group owns.

#include <mutex>
#include <string>

#include "api/desktop_api/api_dispatcher.h"
#include "api/desktop_api/session_ops.h"
#include "api/desktop_api/settings_ops.h"
#include "api/desktop_api/token_stats.h"
#include "backend/runtime/cloud_api.h"
#include "controllers/web_recorder/web_recorder_app.h"
#include "core/owned_threads.h"

namespace qa {

class DashboardOps {
 public:
  DashboardOps(WebRecorderApp& app, CloudAPI& cloud, SessionOps& session, SettingsOps& settings);
  // Waits for a running refresh.
  ~DashboardOps();
  DashboardOps(const DashboardOps&) = delete;
  DashboardOps& operator=(const DashboardOps&) = delete;
  void register_with(ApiDispatcher& dispatcher);

  Json get_bootstrap();
  Json dashboard_data(bool include_tokens);
  Json runtime_state(bool include_tokens);
  Json get_idle_stats(const Json& payload);
  Json get_timeline(const Json& payload);

  // Token statistics: fresh from the cloud (or the local files when that fails), and
  // the cached copy.
  TokenStats collect_token_stats();
  void schedule_token_stats_refresh();
  TokenStats load_token_stats(bool refresh = false);
  // Whether a refresh thread is running.
  bool token_stats_refreshing();

 private:
  WebRecorderApp& app_;
  CloudAPI& cloud_;
  SessionOps& session_;
  SettingsOps& settings_;

  std::mutex token_stats_lock_;  // guards token_stats_cache_
  TokenStats token_stats_cache_;
  std::mutex token_stats_refresh_lock_;  // guards the two below
  bool token_stats_refreshing_ = false;
  bool token_stats_stopping_ = false;
  // Last member: at most one running "token-stats-refresh", which uses those above.
  OwnedThreads token_stats_refresh_;
};

}  // namespace qa
