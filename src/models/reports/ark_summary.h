#pragma once
// The report request to the Ark Responses endpoint, sent through the Ark client.

#include <optional>
#include <string>
#include <string_view>

#include "backend/capture/ark_client.h"
#include "core/json.h"
#include "models/reports/report_task.h"

namespace qa {

struct SummaryCallResult {
  long long http_status = 0;  // 0 when no reply arrived
  std::optional<std::string> content;
  std::optional<std::string> error;
  Json request_body;
  long long tokens_used = 0;
  std::string model{REPORT_MODEL};          // as the service named it
  std::optional<std::string> raw_response;  // the reply on one line, or its raw text
};

// The body: the report model, thinking disabled, the system message (when the prompt is
// not empty) and the user message.
Json build_summary_request_body(std::string_view user_prompt, std::string_view system_prompt);

// api_key is trimmed; an empty one falls back to the stored key of ark. Never throws
// for the outcomes of the exchange: they are in the result.
SummaryCallResult call_ark_summary(const ArkClientConfig& ark, std::string_view user_prompt,
                                   std::string_view api_key, std::string_view system_prompt);

}  // namespace qa
