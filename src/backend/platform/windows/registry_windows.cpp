// The real registry through advapi32. Compiled on Windows only.
#include <windows.h>

#include "backend/platform/registry.h"
#include "core/wide_text.h"

namespace qa {
namespace {

std::string error_text(const char* call, LSTATUS status) {
  return std::string(call) + " failed (error " + std::to_string(status) + ")";
}

class WinKey final : public RegistryKey {
 public:
  explicit WinKey(HKEY key) : key_(key) {}
  ~WinKey() override { RegCloseKey(key_); }

  std::string query_string(std::string_view name) override {
    const std::wstring wname = to_wide(name);
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS st = RegQueryValueExW(key_, wname.c_str(), nullptr, &type, nullptr, &size);
    if (st != ERROR_SUCCESS) throw RegistryError(st, error_text("RegQueryValueExW", st));
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      throw RegistryError(ERROR_INVALID_DATA, "registry value is not a string");
    }
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    st = RegQueryValueExW(key_, wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                          &bytes);
    if (st != ERROR_SUCCESS) throw RegistryError(st, error_text("RegQueryValueExW", st));
    data.resize(bytes / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    return from_wide(data);
  }

  std::uint32_t query_dword(std::string_view name) override {
    DWORD type = 0;
    DWORD data = 0;
    DWORD bytes = sizeof(data);
    LSTATUS st = RegQueryValueExW(key_, to_wide(name).c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(&data), &bytes);
    if (st != ERROR_SUCCESS) throw RegistryError(st, error_text("RegQueryValueExW", st));
    if (type != REG_DWORD || bytes != sizeof(data)) {
      throw RegistryError(ERROR_INVALID_DATA, "registry value is not a DWORD");
    }
    return data;
  }

  void set_string(std::string_view name, std::string_view data) override {
    const std::wstring wname = to_wide(name);
    const std::wstring wdata = to_wide(data);
    const DWORD bytes = static_cast<DWORD>((wdata.size() + 1) * sizeof(wchar_t));
    LSTATUS st = RegSetValueExW(key_, wname.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(wdata.c_str()), bytes);
    if (st != ERROR_SUCCESS) throw RegistryError(st, error_text("RegSetValueExW", st));
  }

  void delete_value(std::string_view name) override {
    LSTATUS st = RegDeleteValueW(key_, to_wide(name).c_str());
    if (st != ERROR_SUCCESS) throw RegistryError(st, error_text("RegDeleteValueW", st));
  }

 private:
  HKEY key_;
};

class WinRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> open_key(RegistryRoot root, std::string_view path,
                                        RegistryAccess access) override {
    HKEY base = root == RegistryRoot::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    REGSAM sam = access == RegistryAccess::read ? KEY_READ : KEY_SET_VALUE;
    HKEY key = nullptr;
    LSTATUS st = RegOpenKeyExW(base, to_wide(path).c_str(), 0, sam, &key);
    if (st != ERROR_SUCCESS) throw RegistryError(st, error_text("RegOpenKeyExW", st));
    return std::make_unique<WinKey>(key);
  }
};

}  // namespace

Registry& host_registry() {
  static WinRegistry registry;
  return registry;
}

}  // namespace qa
