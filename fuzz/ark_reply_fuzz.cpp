// Ark replies: whatever the service answers, the call gives a result, never an
// exception, and a result without error has a non-blank answer.

#include "backend/capture/ark_client.h"
#include "core/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  if (size < 1) return 0;
  static const long statuses[] = {200, 200, 200, 400, 429, 500, 502, 0};
  const long status = statuses[data[0] % 8];
  const std::string body(fuzz::text(data + 1, size - 1));
  ArkClientConfig config;
  config.endpoint = "https://ark.invalid/api/v3/responses";
  config.stored_api_key = [] { return std::string(); };
  config.post = [&](const std::string&, const std::string&, const std::vector<std::string>&,
                    Timeout) {
    return HttpResponse{status, body, status == 0 ? "cut" : ""};
  };
  const ArkClient client(std::move(config));
  const ArkCallResult result = client.call_ark_analyze_text("看屏幕", "m", std::string("key"));
  fuzz::check(result.http_status == status, "status passed on");
  fuzz::check(result.request_body.has_value(), "request body kept");
  if (!result.error) {
    fuzz::check(result.response.has_value(), "answer has a response");
    fuzz::check(!trim(extract_analysis_text(*result.response)).empty(), "answer is not blank");
  }
  return 0;
}
