#include <linux/if_packet.h>
#include <sys/socket.h>

#include "backend/runtime/host_facts.h"

namespace qa {

std::optional<std::uint64_t> link_layer_node(const sockaddr* addr) {
  if (addr->sa_family != AF_PACKET) return std::nullopt;
  const auto* ll = reinterpret_cast<const sockaddr_ll*>(addr);
  if (ll->sll_halen != 6) return std::nullopt;
  std::uint64_t node = 0;
  for (int i = 0; i < 6; ++i) node = (node << 8) | ll->sll_addr[i];
  return node;
}

std::filesystem::path raw_executable_path() { return "/proc/self/exe"; }

}  // namespace qa
