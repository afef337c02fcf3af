#if !defined(_WIN32)
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <system_error>

#include "backend/runtime/host_facts.h"

namespace qa {

std::uint64_t primary_hardware_node() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  std::map<std::string, std::uint64_t> by_name;  // ordered, so the pick is stable
  for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || (ifa->ifa_flags & IFF_LOOPBACK) != 0) continue;
    std::optional<std::uint64_t> node = link_layer_node(ifa->ifa_addr);
    if (node && *node != 0) by_name.emplace(ifa->ifa_name, *node);
  }
  freeifaddrs(list);
  return by_name.empty() ? 0 : by_name.begin()->second;
}

std::optional<std::string> os_host_name() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return std::nullopt;
  return std::string(buf);
}

std::filesystem::path current_executable_path() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::canonical(raw_executable_path(), ec);
  return ec ? std::filesystem::path() : exe;
}

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return {};
}

}  // namespace qa
#endif
