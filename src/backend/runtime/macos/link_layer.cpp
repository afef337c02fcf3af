#include <mach-o/dyld.h>
#include <net/if_dl.h>
#include <sys/socket.h>

#include <string>

#include "backend/runtime/host_facts.h"

namespace qa {

std::optional<std::uint64_t> link_layer_node(const sockaddr* addr) {
  if (addr->sa_family != AF_LINK) return std::nullopt;
  const auto* dl = reinterpret_cast<const sockaddr_dl*>(addr);
  if (dl->sdl_alen != 6) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(LLADDR(dl));
  std::uint64_t node = 0;
  for (int i = 0; i < 6; ++i) node = (node << 8) | bytes[i];
  return node;
}

std::filesystem::path raw_executable_path() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return {};
  return std::string(buf.c_str());
}

}  // namespace qa
