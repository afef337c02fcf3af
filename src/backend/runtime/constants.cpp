#include "backend/runtime/constants.h"

#include <cstdlib>
#include <iostream>
#include <ostream>

#include "build_config.h"
#include "core/environment.h"
#include "core/text.h"

namespace qa {

// The launch agent's file is named after its label.
static_assert(MAC_LAUNCH_AGENT_FILENAME.starts_with(MAC_LAUNCH_AGENT_LABEL) &&
              MAC_LAUNCH_AGENT_FILENAME.substr(MAC_LAUNCH_AGENT_LABEL.size()) == ".plist");

namespace {

std::string resolve_from_env(const char* name, std::string_view build_value, PlainHttp plain_http) {
  return resolve_https_endpoint(name, environment_text(name), build_value, std::cout, plain_http);
}

// 127.0.0.0/8 in dotted-quad form, every part a decimal number up to 255.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t at = 0;
  while (at <= host.size()) {
    std::size_t dot = host.find('.', at);
    if (dot == std::string_view::npos) dot = host.size();
    const std::string_view part = host.substr(at, dot - at);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(part)) > 255)
      return false;
    if (parts == 0 && part != "127") return false;
    ++parts;
    at = dot + 1;
  }
  return parts == 4;
}

}  // namespace

bool is_loopback_http_url(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (ascii_lower(std::string(url.substr(0, scheme.size()))) != scheme) return false;
  const std::string_view rest = url.substr(scheme.size());
  const std::string authority = ascii_lower(std::string(rest.substr(0, rest.find_first_of("/?#"))));
  // "http://127.0.0.1@host/" goes to host.
  if (authority.find('@') != std::string::npos) return false;
  std::string host = authority;
  std::string port;
  if (host.starts_with("[")) {
    const std::size_t close = host.find(']');
    if (close == std::string::npos) return false;
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  if (!port.empty() && (port[0] != ':' || port.size() == 1 ||
                        port.find_first_not_of("0123456789", 1) != std::string::npos))
    return false;
  return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

std::string resolve_https_endpoint(std::string_view env_name,
                                   const std::optional<std::string>& env_value,
                                   std::string_view build_value, std::ostream& console,
                                   PlainHttp plain_http) {
  if (!env_value || env_value->empty()) return std::string(build_value);
  // Phone numbers and device identifiers travel in these requests: never in the clear.
  if (ascii_lower(*env_value).rfind("https://", 0) == 0 && env_value->size() > 8) return *env_value;
  // A model server on this machine: the traffic never leaves it.
  const bool loopback_ok = plain_http == PlainHttp::loopback_only;
  if (loopback_ok && is_loopback_http_url(*env_value)) return *env_value;
  console << env_name
          << (loopback_ok ? " 不是 https 地址，也不是本机（127.0.0.1、::1、localhost）的 http 地址"
                          : " 不是 https 地址")
          << "，已忽略，继续使用 " << build_value << std::endl;
  return std::string(build_value);
}

const std::string& CLOUD_API_BASE() {
  static const std::string value =
      resolve_from_env("WEXMOOR_CLOUD_API_BASE", QA_BUILD_CLOUD_API_BASE, PlainHttp::refused);
  return value;
}

const std::string& ARK_ENDPOINT() {
  static const std::string value =
      resolve_from_env("WEXMOOR_ARK_ENDPOINT", QA_BUILD_ARK_ENDPOINT, PlainHttp::loopback_only);
  return value;
}

}  // namespace qa
