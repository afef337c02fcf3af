#pragma once
// The recording engine behind the API: RecorderPort over WebRecorderApp, its screen
// capture and the local activity files.

#include <filesystem>
#include <functional>
#include <string>

#include "api/desktop_api/recorder_port.h"
#include "backend/capture/screen_capture.h"
#include "controllers/web_recorder/web_recorder_app.h"

namespace qa {

// Report submission and the work-summary generation, as start-up wires them to the
// engine.
struct WebRecorderJobs {
  // The new task's identifier; throws when the task cannot be made.
  std::function<std::string(const std::string& start_date, const std::string& end_date,
                            const std::string& report_type)>
      submit_report_task;
  // One work-summary generation; the port runs it on the analysis pool.
  std::function<void()> generate_work_summary;
};

class WebRecorderPort final : public RecorderPort {
 public:
  WebRecorderPort(WebRecorderApp& app, const ScreenCapture& screen, WebRecorderJobs jobs);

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
  RecorderSettings current_settings() override;
  Json list_monitors() override;
  LocalTokenUsage local_token_usage() override;

 private:
  WebRecorderApp& app_;
  const ScreenCapture& screen_;
  WebRecorderJobs jobs_;
};

}  // namespace qa
