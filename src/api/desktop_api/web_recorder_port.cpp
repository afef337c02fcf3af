#include "api/desktop_api/web_recorder_port.h"

#include <stdexcept>

#include "backend/capture/activity_record.h"

namespace qa {

WebRecorderPort::WebRecorderPort(WebRecorderApp& app, const ScreenCapture& screen,
                                 WorkSummary* work_summary)
    : app_(app), screen_(screen), work_summary_(work_summary) {}

std::string WebRecorderPort::submit_report_task(const std::string& start_date,
                                                const std::string& end_date,
                                                const std::string& report_type) {
  return app_.submit_report_task(start_date, end_date, report_type);
}

bool WebRecorderPort::submit_work_summary() {
  if (work_summary_ == nullptr) throw std::runtime_error("工作概览生成不可用");
  return work_summary_->submit_generation();
}

namespace {

Json time_or_null(const std::optional<TimePoint>& t) {
  return t ? Json(format_iso_local(*t)) : Json(nullptr);
}

}  // namespace

Json WebRecorderPort::recording_state() {
  const WebRecorderApp::RecordingIndicator now = app_.recording_indicator();
  return {{"paused", now.pause.paused},
          {"pause_text", pause_text(now.pause)},
          {"paused_until", time_or_null(now.pause.until)},
          {"last_capture_at", time_or_null(now.last_capture_at)},
          {"next_capture_at", time_or_null(now.next_capture_at)},
          {"hold_reason", now.hold_reason}};
}

bool WebRecorderPort::pause_recording(const std::string& request) {
  const std::optional<PauseRequest> parsed = parse_pause_request(request);
  if (!parsed) return false;
  app_.pause_recording(*parsed);
  return true;
}

Json WebRecorderPort::private_windows() {
  return private_window_rules_json(app_.private_window_rules());
}

std::string WebRecorderPort::set_private_windows(const Json& rules) {
  std::string why;
  std::optional<PrivateWindowRules> parsed = private_window_rules_from(rules, why);
  if (!parsed) return why;
  try {
    app_.set_private_window_rules(std::move(*parsed));
  } catch (const std::exception& e) {
    return std::string("保存失败：") + e.what();
  }
  return "";
}

RecordingSettings WebRecorderPort::current_settings() { return app_.current_settings(); }

Json WebRecorderPort::list_monitors() {
  Json listing = Json::array();
  for (auto& record : screen_.enumerate_windows_monitors()) listing.push_back(std::move(record));
  return listing;
}

TokenTotals WebRecorderPort::local_token_usage() {
  return aggregate_tokens_from_activity_logs(app_.settings().files().log_dir);
}

}  // namespace qa
