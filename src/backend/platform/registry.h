#pragma once
// The Windows registry, as far as start at login and the tray's theme check need it:
// string and DWORD values under a key of the current user or of the machine. Names and data are
// UTF-8 here; the Windows binding converts them.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qa {

enum class RegistryRoot { current_user, local_machine };
enum class RegistryAccess { read, set_value };

// A failed registry call. code is the system's error code (2 = not found, 5 = access
// denied), so callers can tell a missing value from a real failure.
class RegistryError : public std::runtime_error {
 public:
  static constexpr long NOT_FOUND = 2;
  static constexpr long ACCESS_DENIED = 5;
  RegistryError(long code, const std::string& what) : std::runtime_error(what), code_(code) {}
  long code() const { return code_; }
  bool not_found() const { return code_ == NOT_FOUND; }

 private:
  long code_;
};

// An open key; closed when destroyed. Every call throws RegistryError on failure.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // The value's data when it is a string (REG_SZ); a missing value throws not_found.
  virtual std::string query_string(std::string_view name) = 0;
  // The value's data when it is a REG_DWORD; a missing value throws not_found.
  virtual std::uint32_t query_dword(std::string_view name) = 0;
  // Writes REG_SZ, replacing any earlier data.
  virtual void set_string(std::string_view name, std::string_view data) = 0;
  virtual void delete_value(std::string_view name) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Throws RegistryError when the key does not exist or the access is refused.
  virtual std::unique_ptr<RegistryKey> open_key(RegistryRoot root, std::string_view path,
                                                RegistryAccess access) = 0;
};

// This machine's registry. Outside Windows every call fails (there is none).
Registry& host_registry();

}  // namespace qa
