#include "controllers/web_recorder/report_submission.h"

#include <stdexcept>

#include "controllers/web_recorder/web_recorder_app.h"
#include "models/reports/report_job.h"

namespace qa {

ReportSubmission WebRecorderApp::submit_report_task(const std::string& start_date,
                                                    const std::string& end_date,
                                                    const std::string& report_type) {
  const ReportSetup& setup = hooks_.reports;
  if (setup.cloud == nullptr || setup.ark == nullptr) {
    throw std::logic_error("report jobs are not set up for this engine");
  }
  ReportTask task = new_report_task(start_date, end_date, report_type,
                                    setup.device_id ? setup.device_id() : std::string(), clock_);
  // A task the list cannot show would run unseen, and its later saves would fail alike.
  if (std::string error = save_report(*setup.cloud, task); !error.empty()) {
    return {{}, std::move(error)};
  }
  _queue_status("报告任务已创建：" + task.title);

  auto job = [this, task]() mutable {
    const ReportSetup& s = hooks_.reports;
    const ReportJobContext context{*s.cloud, *s.ark, clock_,
                                   [this] { return settings_.load_report_system_prompt(); },
                                   s.user_config};
    generate_report_task(
        task, [this](const std::string& line) { _queue_status(line); }, ark_api_key(), context);
  };
  if (!submit_llm_job(std::move(job))) {
    // Left pending, the task would wait in the list for a job that never comes.
    task.status = "failed";
    task.error = REPORT_NOT_RUN_ERROR;
    task.completed_at = format_iso_local(clock_.now());
    save_report(*setup.cloud, task);
    _queue_status(task.title + " 生成失败：" + *task.error);
  }
  return {task.id, {}};
}

}  // namespace qa
