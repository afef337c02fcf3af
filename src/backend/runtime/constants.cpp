#include "backend/runtime/constants.h"

#include <cstdlib>
#include <iostream>
#include <ostream>

#include "build_config.h"
#include "core/text.h"

namespace qa {

static_assert(std::string_view(MAC_LAUNCH_AGENT_FILENAME)
                  .substr(0, MAC_LAUNCH_AGENT_LABEL.size()) == MAC_LAUNCH_AGENT_LABEL);

namespace {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string resolve_from_env(const char* name, std::string_view build_value) {
  return resolve_https_endpoint(name, env_text(name), build_value, std::cout);
}

}  // namespace

std::string resolve_https_endpoint(std::string_view env_name,
                                   const std::optional<std::string>& env_value,
                                   std::string_view build_value, std::ostream& console) {
  if (!env_value || env_value->empty()) return std::string(build_value);
  // Phone numbers and device identifiers travel in these requests: never in the clear.
  if (ascii_lower(*env_value).rfind("https://", 0) == 0 && env_value->size() > 8) return *env_value;
  console << env_name << " 不是 https 地址，已忽略，继续使用 " << build_value << std::endl;
  return std::string(build_value);
}

const std::string& CLOUD_API_BASE() {
  static const std::string value =
      resolve_from_env("WEXMOOR_CLOUD_API_BASE", QA_BUILD_CLOUD_API_BASE);
  return value;
}

const std::string& ARK_ENDPOINT() {
  static const std::string value = resolve_from_env("WEXMOOR_ARK_ENDPOINT", QA_BUILD_ARK_ENDPOINT);
  return value;
}

}  // namespace qa
