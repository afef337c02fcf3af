#include "models/reports/ark_summary.h"

#include "core/text.h"

namespace qa {
namespace {

Json text_message(std::string_view role, std::string_view text) {
  return Json{{"role", role},
              {"content", Json::array({Json{{"type", "input_text"}, {"text", text}}})}};
}

// A failed reply whose "error"."message" is null names no error of its own.
bool error_message_is_null(const Json& response) {
  const Json* error = find_member(response, "error");
  const Json* message = error && error->is_object() ? find_member(*error, "message") : nullptr;
  return message && message->is_null();
}

}  // namespace

Json build_summary_request_body(std::string_view user_prompt, std::string_view system_prompt) {
  Json input = Json::array();
  if (!system_prompt.empty()) input.push_back(text_message("system", system_prompt));
  input.push_back(text_message("user", user_prompt));
  return Json{{"model", REPORT_MODEL}, {"thinking", {{"type", "disabled"}}}, {"input", input}};
}

SummaryCallResult call_ark_summary(const ArkClientConfig& ark, std::string_view user_prompt,
                                   std::string_view api_key, std::string_view system_prompt) {
  // The raw reply text is kept for the task's record; the Ark client keeps only JSON.
  std::string reply_body;
  ArkClientConfig config = ark;
  config.post = [&](const std::string& url, const std::string& body,
                    const std::vector<std::string>& headers, Timeout timeout) {
    HttpResponse reply = ark.post(url, body, headers, timeout);
    reply_body = reply.body;
    return reply;
  };
  ArkCallResult call =
      ArkClient(std::move(config))
          .send(build_summary_request_body(user_prompt, system_prompt), std::string(api_key));

  SummaryCallResult r;
  r.http_status = call.http_status;
  r.request_body = call.request_body.value_or(Json());
  if (call.response) {
    r.raw_response = dump_line(*call.response);
    if (const Json* model = find_member(*call.response, "model"); model && model->is_string()) {
      r.model = model->get<std::string>();
    }
  } else if (!reply_body.empty()) {
    r.raw_response = reply_body;
  }
  if (call.http_status != 200 || !call.response) {
    r.error = call.error;
    if (call.response && error_message_is_null(*call.response)) r.error.reset();
    return r;
  }
  std::string answer = extract_analysis_text(*call.response);
  if (answer.empty()) {
    r.error = "响应中未解析到文本";
    return r;
  }
  if (const Json* usage = find_member(*call.response, "usage"); usage && usage->is_object()) {
    if (const Json* total = find_member(*usage, "total_tokens")) {
      r.tokens_used = whole_number(*total).value_or(0);
    }
  }
  r.content = std::move(answer);
  return r;
}

}  // namespace qa
