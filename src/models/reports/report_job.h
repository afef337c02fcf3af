#pragma once
// Generation of one report: records, prompts, the model call and the stored result.

#include <functional>
#include <string>
#include <string_view>

#include "backend/runtime/cloud_api.h"
#include "core/json.h"
#include "core/time.h"
#include "models/logs/status_sink.h"
#include "models/reports/ark_summary.h"
#include "models/reports/report_task.h"

namespace qa {

// Everything the job reads from outside, handed in by the recorder.
struct ReportJobContext {
  CloudAPI& cloud;
  const ArkClientConfig& ark;  // endpoint, transport and stored key
  const Clock& clock;
  std::function<std::string()> report_system_prompt;  // load_report_system_prompt
  std::function<Json()> user_config;                  // the login session file's object
};

// A pending task: new identifier and title, created now.
ReportTask new_report_task(std::string_view start_date, std::string_view end_date,
                           std::string_view report_type, std::string device_id, const Clock& clock);

// Runs the task from "running" to "completed" or "failed", saving it at each step and
// reporting progress through on_status. api_key is trimmed; empty falls back to the
// stored key.
void generate_report_task(ReportTask& task, const StatusSink& on_status, std::string_view api_key,
                          const ReportJobContext& ctx);

// The model's answer with its own first-level title ("# " line) dropped.
std::string strip_model_title(const std::string& content);

}  // namespace qa
