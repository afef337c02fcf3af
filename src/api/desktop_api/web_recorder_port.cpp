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
