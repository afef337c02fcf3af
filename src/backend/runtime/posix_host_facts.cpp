#if !defined(_WIN32)
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <system_error>

#include "backend/runtime/host_facts.h"
#include "core/environment.h"

namespace qa {

std::uint64_t primary_hardware_node() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  // Burned-in addresses first, then locally administered ones (bridges, veth pairs and
  // randomised addresses, which may change between boots); by name within each, so the
  // pick is the same on every run.
  std::map<std::pair<bool, std::string>, std::uint64_t> ranked;
  for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || (ifa->ifa_flags & IFF_LOOPBACK) != 0) continue;
    std::optional<std::uint64_t> node = link_layer_node(ifa->ifa_addr);
    if (!node || *node == 0) continue;
    const bool locally_administered = ((*node >> 40) & 0x02) != 0;
    ranked.emplace(std::make_pair(locally_administered, std::string(ifa->ifa_name)), *node);
  }
  freeifaddrs(list);
  return ranked.empty() ? 0 : ranked.begin()->second;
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

std::optional<std::string> appdata_folder() { return environment_text("APPDATA"); }

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return {};
}

}  // namespace qa
#endif
