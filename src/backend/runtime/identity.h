#pragma once
// Device identity (a stable identifier per data folder), the machine facts sent with
// a device binding, and the login session file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "backend/runtime/paths.h"
#include "core/json.h"

namespace qa {

// What the machine says about itself; injectable so tests control it.
struct MachineFacts {
  std::optional<std::string> mac_address;  // hardware address text, see below
  std::string hostname;
  std::string device_type;  // "Windows", "macOS" or "Linux"
};

// The real machine, looked up once per call.
MachineFacts host_machine_facts();

// The low 16 bits of a 48-bit hardware address as "hh:ll"; nullopt for 0.
std::optional<std::string> mac_address_text(std::uint64_t node);
// This machine's hardware address text; nullopt when none is found. Takes the first
// interface by name that is not a loopback and has a non-zero address, so the choice
// is the same on every run.
std::optional<std::string> get_mac_address();
// The host name; "unknown" when the lookup fails.
std::string get_hostname();
std::string get_device_type(PlatformKind platform = HOST_PLATFORM);

// Copies user_config.json, .device_id and .device_seed from the legacy folder into
// the data folder where the data folder lacks them. Never overwrites or deletes.
// Throws on a failed copy.
void init_cloud_paths(const Paths& paths);

// The identifier kept in DEVICE_ID_FILE, derived (and written) from the machine facts
// and the seed when the file is missing. Throws when a file cannot be read or written.
std::string get_device_id(const Paths& paths, const MachineFacts& machine);

// The login session file as an object; empty when missing, unreadable or not an object.
Json load_user_config(const std::filesystem::path& file);
// Replaces the login session file with config; throws on failure.
void save_user_config(const std::filesystem::path& file, const Json& config);

}  // namespace qa
