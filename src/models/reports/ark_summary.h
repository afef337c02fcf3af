#pragma once
// The report request to the Ark Responses endpoint.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/runtime/constants.h"
#include "core/http.h"
#include "core/json.h"
#include "models/reports/report_task.h"

namespace qa {

inline constexpr std::string_view MISSING_ARK_KEY_ERROR =
    "未配置方舟 API Key：请在管理后台配置云端统一 API Key，或设置环境变量 ARK_API_KEY";

struct SummaryCallResult {
  long long http_status = 0;  // 0 when no reply arrived
  std::optional<std::string> content;
  std::optional<std::string> error;
  Json request_body;
  long long tokens_used = 0;
  std::string model{REPORT_MODEL};          // as the service named it
  std::optional<std::string> raw_response;  // the reply on one line, or its raw text
};

// What the report call needs from outside: the endpoint, the transport, the stored key
// and the Ark client's answer extraction. The recorder fills it in.
struct ArkSummaryClient {
  using Post =
      std::function<HttpResponse(const std::string& url, const std::string& body,
                                 const std::vector<std::string>& headers, Timeout timeout)>;
  std::string endpoint;
  Timeout timeout{std::chrono::seconds(REQUEST_TIMEOUT_SEC)};
  Post post;                                             // e.g. http_post_once
  std::function<std::string()> stored_api_key;           // get_ark_api_key
  std::function<std::string(const Json&)> extract_text;  // extract_analysis_text
};

// The body: the report model, thinking disabled, the system message (when the prompt is
// not empty) and the user message.
Json build_summary_request_body(std::string_view user_prompt, std::string_view system_prompt);

// api_key is trimmed; an empty one falls back to the stored key. Never throws for the
// outcomes of the exchange: they are in the result.
SummaryCallResult call_ark_summary(const ArkSummaryClient& ark, std::string_view user_prompt,
                                   std::string_view api_key, std::string_view system_prompt);

}  // namespace qa
