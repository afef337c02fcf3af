#pragma once
// One report job and its result, as stored in the cloud service, with the storage
// operations. The cloud service is the only store of reports.

#include <optional>
#include <string>
#include <string_view>

#include "backend/runtime/cloud_api.h"
#include "core/json.h"
#include "core/time.h"

namespace qa {

// The model named in every report request, whatever model captures use.
inline constexpr std::string_view REPORT_MODEL = "doubao-seed-2-0-pro-260215";
// Why a task was not stored when the service's refusal says nothing.
inline constexpr std::string_view REPORT_NOT_STORED = "云端未能保存报告任务";

struct ReportTask {
  std::string id;
  std::string status;       // "pending", "running", "completed", "failed"
  std::string report_type;  // "daily", "weekly", "monthly"
  std::string title;
  std::string start_date;
  std::string end_date;
  std::string created_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> content;
  std::optional<std::string> error;
  long long logs_count = 0;
  long long token_used = 0;
  std::optional<std::string> system_prompt;
  std::string model{REPORT_MODEL};
  std::optional<long long> api_http_status;
  std::optional<std::string> raw_response;
  std::string device_id;

  // One member per field in field order; empty optionals are null.
  Json to_dict() const;
  // Missing members take their defaults ("pending", "daily", the report model, 0, ""
  // or none); members of another type than the field's count as missing.
  static ReportTask from_dict(const Json& data);
};

// "report_" + local YYYYMMDDHHMMSS + "_" + eight hex digits from a secure random source.
std::string generate_report_id(const Clock& clock);
// "日报", "周报", "月报"; "报告" for anything else.
std::string report_type_label(std::string_view report_type);
// "日报 2025-03-01 ~ 2025-03-01"
std::string report_title(std::string_view report_type, std::string_view start_date,
                         std::string_view end_date);

// The record sent to the cloud service: the map form with "id" sent as "report_id",
// after all other members.
Json report_stored_form(const ReportTask& task);

// Never fails for the caller: the reply is not examined and failures are swallowed.
// Empty when the service stored the task; otherwise why it did not (the service's own
// message, or what stood in the way).
std::string save_report(CloudAPI& cloud, const ReportTask& task);
// Whether the service confirmed the deletion.
bool delete_report(CloudAPI& cloud, const std::string& report_id);
std::optional<ReportTask> get_report_by_id(CloudAPI& cloud, const std::string& report_id);

}  // namespace qa
