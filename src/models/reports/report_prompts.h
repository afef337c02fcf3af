#pragma once
// The prompts of a report request and the fixed header that replaces the model's title.

#include <string>
#include <string_view>

#include "core/json.h"
#include "models/reports/report_logs.h"
#include "models/reports/report_task.h"

namespace qa {

// The built-in system prompt, used when the administrator has set none.
extern const std::string_view REPORT_SYSTEM_PROMPT;

// cloud_prompt when it is not empty, else the built-in prompt.
std::string build_system_prompt(std::string_view cloud_prompt);

// logs_count is the number of kept records; logs_text is already truncated.
std::string build_user_prompt(std::string_view report_type, std::string_view start_date,
                              std::string_view end_date, long long logs_count,
                              std::string_view logs_text, const ReportFeatures& features);

// "**区间总闲置时长**：1.5 小时（约 3 次）\n", or "" without idle time.
std::string idle_line(long long idle_seconds, long long idle_sessions);

// "# <name>工作总结<label>（start ~ end）", and a line with position and department when
// either is set. user_config is the login session file's object.
std::string build_report_header(const ReportTask& task, const Json& user_config);

}  // namespace qa
