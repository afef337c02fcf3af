#pragma once
// The recording engine behind the API: RecorderPort over WebRecorderApp, its screen
// capture and the local activity files.

#include <filesystem>
#include <string>

#include "api/desktop_api/recorder_port.h"
#include "backend/capture/screen_capture.h"
#include "controllers/web_recorder/web_recorder_app.h"
#include "controllers/web_recorder/work_summary.h"

namespace qa {

class WebRecorderPort final : public RecorderPort {
 public:
  // work_summary: the engine's summary generator (EngineAssembly::work_summary()); with
  // none, "generate now" answers that it is not available.
  WebRecorderPort(WebRecorderApp& app, const ScreenCapture& screen,
                  WorkSummary* work_summary = nullptr);

  void shutdown() override { app_.shutdown(); }
  void queue_status(const std::string& text) override { app_._queue_status(text); }
  void start_config_fetch() override { app_._start_config_fetch(); }
  void clear_rebind_alert() override { app_.clear_rebind_alert(); }
  void sync_global_settings(bool refresh) override { app_._sync_global_settings(refresh); }
  Json apply_settings(const Json& form) override { return app_.apply_settings(form); }
  Json config_status() override { return app_.config_status(); }
  void capture_now() override { app_.capture_now(); }
  void open_log_dir() override { app_.open_log_dir(); }
  std::string submit_report_task(const std::string& start_date, const std::string& end_date,
                                 const std::string& report_type) override;
  bool submit_work_summary() override;
  long long success_count() override { return app_.success_count(); }
  long long pending_llm_count() override { return app_.pending_llm_count(); }
  std::vector<std::string> status_messages() override { return app_.status_messages(); }
  std::optional<std::vector<long long>> selected_monitor_indices() override {
    return app_.selected_monitor_indices();
  }
  Json recording_state() override;
  bool pause_recording(const std::string& request) override;
  Json private_windows() override;
  std::string set_private_windows(const Json& rules) override;
  RecordingSettings current_settings() override;
  Json list_monitors() override;
  TokenTotals local_token_usage() override;

 private:
  WebRecorderApp& app_;
  const ScreenCapture& screen_;
  WorkSummary* work_summary_;
};

}  // namespace qa
