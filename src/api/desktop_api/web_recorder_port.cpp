#include "api/desktop_api/web_recorder_port.h"

#include <stdexcept>

#include "backend/capture/activity_record.h"

namespace qa {

WebRecorderPort::WebRecorderPort(WebRecorderApp& app, const ScreenCapture& screen,
                                 WebRecorderJobs jobs)
    : app_(app), screen_(screen), jobs_(std::move(jobs)) {}

std::string WebRecorderPort::submit_report_task(const std::string& start_date,
                                                const std::string& end_date,
                                                const std::string& report_type) {
  if (!jobs_.submit_report_task) throw std::runtime_error("报告生成不可用");
  return jobs_.submit_report_task(start_date, end_date, report_type);
}

bool WebRecorderPort::submit_work_summary() {
  if (!jobs_.generate_work_summary) throw std::runtime_error("工作概览生成不可用");
  return app_.submit_llm_job(jobs_.generate_work_summary);
}

RecorderSettings WebRecorderPort::current_settings() {
  const RecordingSettings s = app_.current_settings();
  return {s.interval_sec, s.mouse_idle_cycles, s.analysis_prompt, s.ark_model, s.ark_api_key};
}

Json WebRecorderPort::list_monitors() {
  Json listing = Json::array();
  for (auto& record : screen_.enumerate_windows_monitors()) listing.push_back(std::move(record));
  return listing;
}

LocalTokenUsage WebRecorderPort::local_token_usage() {
  const TokenTotals t = aggregate_tokens_from_activity_logs(app_.settings().files().log_dir);
  return {t.total_tokens, t.input_tokens, t.output_tokens, t.files_with_usage};
}

}  // namespace qa
