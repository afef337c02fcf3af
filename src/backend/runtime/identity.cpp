#include "backend/runtime/identity.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "backend/runtime/host_facts.h"
#include "core/crypto.h"
#include "core/files.h"
#include "core/text.h"

namespace qa {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t DEVICE_ID_LEN = 32;

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Far above any identifier; a bigger file is damage, not an identity.
constexpr std::size_t MAX_IDENTITY_FILE_BYTES = 4096;

bool is_identifier_text(std::string_view text) {
  if (text.empty() || !utf8_valid(text)) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// A damaged file ends start-up with its name, instead of an identifier nobody can use.
std::string read_identity_file(const fs::path& path) {
  FileRead read = read_file_checked(path, MAX_IDENTITY_FILE_BYTES);
  const std::string name = path.string();
  switch (read.failure) {
    case ReadFailure::none:
      break;
    case ReadFailure::not_a_file:
      throw std::runtime_error("cannot read " + name + ": not a regular file");
    case ReadFailure::too_large:
      throw std::runtime_error("cannot read " + name + ": larger than " +
                               std::to_string(MAX_IDENTITY_FILE_BYTES) + " bytes");
    case ReadFailure::missing:
    case ReadFailure::unreadable:
      throw std::runtime_error("cannot read " + name);
  }
  std::string text = trim(*read.bytes);
  if (!is_identifier_text(text))
    throw std::runtime_error(name + " is damaged: no identifier text in it");
  return text;
}

}  // namespace

std::optional<std::string> mac_address_text(std::uint64_t node) {
  if (node == 0) return std::nullopt;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x:%02x", static_cast<unsigned>((node >> 8) & 0xff),
                static_cast<unsigned>(node & 0xff));
  return std::string(buf);
}

std::optional<std::string> get_mac_address() { return mac_address_text(primary_hardware_node()); }

std::string get_hostname() { return os_host_name().value_or("unknown"); }

std::string get_device_type(PlatformKind platform) {
  switch (platform) {
    case PlatformKind::macos:
      return "macOS";
    case PlatformKind::windows:
      return "Windows";
    case PlatformKind::other:
      break;
  }
  return "Linux";
}

MachineFacts host_machine_facts() { return {get_mac_address(), get_hostname(), get_device_type()}; }

void init_cloud_paths(const Paths& paths) {
  std::error_code ec;
  if (!fs::is_directory(paths.LEGACY_DATA_DIR, ec)) return;
  if (fs::equivalent(paths.LEGACY_DATA_DIR, paths.DATA_DIR, ec)) return;
  for (const fs::path& target :
       {paths.USER_CONFIG_FILE, paths.DEVICE_ID_FILE, paths.DEVICE_SEED_FILE}) {
    fs::path source = paths.LEGACY_DATA_DIR / target.filename();
    if (!fs::is_regular_file(source, ec) || file_exists(target)) continue;
    fs::copy_file(source, target);  // throws: a failed copy ends start-up
  }
}

std::string get_device_id(const Paths& paths, const MachineFacts& machine) {
  if (file_exists(paths.DEVICE_ID_FILE)) return read_identity_file(paths.DEVICE_ID_FILE);
  std::string seed;
  if (file_exists(paths.DEVICE_SEED_FILE)) {
    seed = read_identity_file(paths.DEVICE_SEED_FILE);
  } else {
    seed = hex_lower(random_bytes(16));
    write_file_atomic(paths.DEVICE_SEED_FILE, seed);
  }
  const std::string input = machine.mac_address.value_or("") + ":" + machine.hostname + ":" + seed;
  std::string id = sha256_hex(input).substr(0, DEVICE_ID_LEN);
  write_file_atomic(paths.DEVICE_ID_FILE, id);
  return id;
}

Json load_user_config(const fs::path& file) { return read_json_object_file(file); }

void save_user_config(const fs::path& file, const Json& config) {
  write_file_atomic(file, dump_pretty(config));
}

}  // namespace qa
