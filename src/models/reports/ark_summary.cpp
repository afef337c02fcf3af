#include "models/reports/ark_summary.h"

#include "core/text.h"

namespace qa {
namespace {

Json text_message(std::string_view role, std::string_view text) {
  return Json{{"role", role},
              {"content", Json::array({Json{{"type", "input_text"}, {"text", text}}})}};
}

// The service's "error"."message" when the reply carries one, else the raw reply text.
std::optional<std::string> error_of_failed_reply(const std::optional<Json>& parsed,
                                                 const std::string& body) {
  if (parsed && parsed->is_object()) {
    const Json* error = find_member(*parsed, "error");
    const Json* message = error && error->is_object() ? find_member(*error, "message") : nullptr;
    if (message) {
      if (message->is_null()) return std::nullopt;
      return message->is_string() ? message->get<std::string>() : dump_line(*message);
    }
  }
  return body;
}

}  // namespace

Json build_summary_request_body(std::string_view user_prompt, std::string_view system_prompt) {
  Json input = Json::array();
  if (!system_prompt.empty()) input.push_back(text_message("system", system_prompt));
  input.push_back(text_message("user", user_prompt));
  return Json{{"model", REPORT_MODEL}, {"thinking", {{"type", "disabled"}}}, {"input", input}};
}

SummaryCallResult call_ark_summary(const ArkSummaryClient& ark, std::string_view user_prompt,
                                   std::string_view api_key, std::string_view system_prompt) {
  SummaryCallResult r;
  r.request_body = build_summary_request_body(user_prompt, system_prompt);
  std::string key = trim(api_key);
  if (key.empty() && ark.stored_api_key) key = trim(ark.stored_api_key());
  if (key.empty()) {
    r.error = std::string(MISSING_ARK_KEY_ERROR);
    return r;
  }

  const HttpResponse reply =
      ark.post(ark.endpoint, dump_compact(r.request_body),
               {"Authorization: Bearer " + key, "Content-Type: application/json"}, ark.timeout);
  if (!reply.transport_ok()) {
    r.error = reply.error;
    return r;
  }

  const std::optional<Json> parsed = parse_json(reply.body);
  const bool is_object = parsed && parsed->is_object();
  if (is_object) {
    r.raw_response = dump_line(*parsed);
    if (const Json* model = find_member(*parsed, "model"); model && model->is_string()) {
      r.model = model->get<std::string>();
    }
  } else if (!reply.body.empty()) {
    r.raw_response = reply.body;
  }
  r.http_status = reply.status;

  if (reply.status != 200) {
    r.error = error_of_failed_reply(parsed, reply.body);
    return r;
  }
  if (!is_object) {
    r.error = "响应非 JSON 或解析失败";
    return r;
  }
  std::string answer = ark.extract_text ? ark.extract_text(*parsed) : std::string();
  if (trim(answer).empty()) {
    r.error = "响应中未解析到文本";
    return r;
  }
  if (const Json* usage = find_member(*parsed, "usage"); usage && usage->is_object()) {
    if (const Json* total = find_member(*usage, "total_tokens")) {
      r.tokens_used = whole_number(*total).value_or(0);
    }
  }
  r.content = std::move(answer);
  return r;
}

}  // namespace qa
