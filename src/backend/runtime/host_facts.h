#pragma once
// The operating system's own answers behind the machine facts and the run environment.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct sockaddr;

namespace qa {

// The 48-bit hardware address of the first interface by name that is not a loopback
// and has a non-zero address; 0 when there is none.
std::uint64_t primary_hardware_node();
// The host name; nullopt when the lookup fails.
std::optional<std::string> os_host_name();

// The running executable with symbolic links resolved; empty when unknown.
std::filesystem::path current_executable_path();
// The user's home folder; empty when unknown.
std::filesystem::path home_folder();
// APPDATA as UTF-8; on Windows, when it is unset or empty, the user's roaming
// application-data folder as the shell knows it.
std::optional<std::string> appdata_folder();

// POSIX systems: the six-byte link-layer address held by an interface address entry,
// or nullopt for entries of other families.
std::optional<std::uint64_t> link_layer_node(const sockaddr* addr);
// The executable as the system names it, before links are resolved.
std::filesystem::path raw_executable_path();

}  // namespace qa
