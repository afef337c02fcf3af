#include "models/reports/report_task.h"

#include "core/crypto.h"
#include "core/text.h"

namespace qa {
namespace {

Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

std::optional<std::string> optional_string(const Json& data, std::string_view key) {
  const Json* v = find_member(data, key);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

// A service that stores reports in text columns gives their numbers back as text:
// "7" is 7.
std::optional<long long> optional_integer(const Json& data, std::string_view key) {
  const Json* v = find_member(data, key);
  if (v && (v->is_number() || v->is_string())) return whole_number(*v);
  return std::nullopt;
}

}  // namespace

Json ReportTask::to_dict() const {
  return Json{{"id", id},
              {"status", status},
              {"report_type", report_type},
              {"title", title},
              {"start_date", start_date},
              {"end_date", end_date},
              {"created_at", created_at},
              {"completed_at", optional_json(completed_at)},
              {"content", optional_json(content)},
              {"error", optional_json(error)},
              {"logs_count", logs_count},
              {"token_used", token_used},
              {"system_prompt", optional_json(system_prompt)},
              {"model", model},
              {"api_http_status", api_http_status ? Json(*api_http_status) : Json(nullptr)},
              {"raw_response", optional_json(raw_response)},
              {"device_id", device_id}};
}

ReportTask ReportTask::from_dict(const Json& data) {
  ReportTask t;
  // Records read back from the service may name the identifier only as "report_id",
  // the member it was stored under.
  t.id = optional_string(data, "id").value_or(string_at(data, "report_id"));
  t.status = optional_string(data, "status").value_or("pending");
  t.report_type = optional_string(data, "report_type").value_or("daily");
  t.title = string_at(data, "title");
  t.start_date = string_at(data, "start_date");
  t.end_date = string_at(data, "end_date");
  t.created_at = string_at(data, "created_at");
  t.completed_at = optional_string(data, "completed_at");
  t.content = optional_string(data, "content");
  t.error = optional_string(data, "error");
  t.logs_count = optional_integer(data, "logs_count").value_or(0);
  t.token_used = optional_integer(data, "token_used").value_or(0);
  t.system_prompt = optional_string(data, "system_prompt");
  t.model = optional_string(data, "model").value_or(std::string(REPORT_MODEL));
  t.api_http_status = optional_integer(data, "api_http_status");
  t.raw_response = optional_string(data, "raw_response");
  t.device_id = string_at(data, "device_id");
  return t;
}

std::string generate_report_id(const Clock& clock) {
  return "report_" + format_local(clock.now(), "%Y%m%d%H%M%S") + "_" + hex_lower(random_bytes(4));
}

std::string report_type_label(std::string_view report_type) {
  if (report_type == "daily") return "日报";
  if (report_type == "weekly") return "周报";
  if (report_type == "monthly") return "月报";
  return "报告";
}

std::string report_title(std::string_view report_type, std::string_view start_date,
                         std::string_view end_date) {
  return report_type_label(report_type) + " " + std::string(start_date) + " ~ " +
         std::string(end_date);
}

Json report_stored_form(const ReportTask& task) {
  Json record = task.to_dict();
  record.erase("id");
  record["report_id"] = task.id;
  return record;
}

std::string save_report(CloudAPI& cloud, const ReportTask& task) {
  const Json answer = cloud.save_report(report_stored_form(task));
  if (truthy_at(answer, "success")) return {};
  const std::string message = string_at(answer, "message");
  return message.empty() ? std::string(REPORT_NOT_STORED) : message;
}

bool delete_report(CloudAPI& cloud, const std::string& report_id) {
  try {
    return truthy_at(cloud.delete_report(report_id), "success");
  } catch (...) {
    return false;
  }
}

std::optional<ReportTask> get_report_by_id(CloudAPI& cloud, const std::string& report_id) {
  try {
    const Json envelope = cloud.get_report(report_id);
    const Json* report = find_member(envelope, "report");
    if (!truthy_at(envelope, "success") || !report || !report->is_object()) return std::nullopt;
    return ReportTask::from_dict(*report);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qa
