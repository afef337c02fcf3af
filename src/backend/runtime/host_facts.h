#pragma once
// The operating system's own answers behind the machine facts.

#include <cstdint>
#include <optional>
#include <string>

namespace qa {

// The 48-bit hardware address of the first interface by name that is not a loopback
// and has a non-zero address; 0 when there is none.
std::uint64_t primary_hardware_node();
// The host name; nullopt when the lookup fails.
std::optional<std::string> os_host_name();

}  // namespace qa
