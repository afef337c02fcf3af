#pragma once
// The Responses endpoint: key check, the request's shape, the answer or a chosen fault.

#include <string>

#include "ark_standin/fault.h"
#include "ark_standin/screen_text.h"
#include "common/https_server.h"

namespace qa::ark {

constexpr const char* kResponsesPath = "/api/v3/responses";
constexpr const char* kFaultHeader = "X-Standin-Fault";

class ArkService {
 public:
  // run_fault applies to every request that does not name its own in kFaultHeader;
  // read_text reads the text on the screenshots.
  ArkService(std::string api_key, Fault run_fault, ScreenTextReader read_text);
  net::Response handle(const net::Request& request) const;

 private:
  std::string api_key_;
  Fault run_fault_;
  ScreenTextReader read_text_;
};

}  // namespace qa::ark
