#pragma once
// The settings group: start at login, the cloud settings' status and the read-only
// settings view, capture and the log folder, and the user's control over recording
// (the pause, the indicator, private windows; in recording_control_ops.cpp).

#include "api/desktop_api/api_dispatcher.h"
#include "backend/platform/startup_at_login.h"
#include "backend/runtime/cloud_api.h"
#include "controllers/web_recorder/web_recorder_app.h"

namespace qa {

class SettingsOps {
 public:
  SettingsOps(WebRecorderApp& app, CloudAPI& cloud, const PlatformStartup& startup);
  void register_with(ApiDispatcher& dispatcher);

  Json get_autostart_status();
  Json get_config_status() { return app_.config_status(); }
  Json toggle_autostart(const Json& payload);

  struct MonitorPayloads {
    Json rows;       // one per listed monitor
    Json selection;  // the effective selection
    bool all_selected = false;
  };
  MonitorPayloads monitor_payloads();
  // The settings as the dashboard shows them (they are the cloud's and read-only).
  Json settings_payload();

  // pause_recording takes {duration: "15m", "30m", "1h", "tomorrow", "indefinite" or
  // "off"}; the answers carry the recording state.
  Json get_recording_state();
  Json pause_recording(const Json& payload);
  Json get_private_windows();
  Json save_private_windows(const Json& payload);

 private:
  WebRecorderApp& app_;
  CloudAPI& cloud_;
  const PlatformStartup& startup_;
};

}  // namespace qa
