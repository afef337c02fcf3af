#include "backend/runtime/host_facts.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <unistd.h>

#include <climits>
#include <map>

namespace qa {

std::uint64_t primary_hardware_node() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  std::map<std::string, std::uint64_t> by_name;  // ordered, so the pick is stable
  for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_PACKET) continue;
    if ((ifa->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
    if (ll->sll_halen != 6) continue;
    std::uint64_t node = 0;
    for (int i = 0; i < 6; ++i) node = (node << 8) | ll->sll_addr[i];
    if (node != 0) by_name.emplace(ifa->ifa_name, node);
  }
  freeifaddrs(list);
  return by_name.empty() ? 0 : by_name.begin()->second;
}

std::optional<std::string> os_host_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return std::nullopt;
  return std::string(buf);
}

}  // namespace qa
