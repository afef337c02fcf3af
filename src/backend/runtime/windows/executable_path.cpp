#include "backend/runtime/host_facts.h"

#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/environment.h"
#include "core/wide_text.h"

namespace qa {

std::filesystem::path raw_executable_path() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

std::filesystem::path current_executable_path() {
  const std::filesystem::path raw = raw_executable_path();
  if (raw.empty()) return raw;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::canonical(raw, ec);
  return ec ? raw : exe;
}

std::filesystem::path home_folder() {
  if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') {
    return profile;
  }
  const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
  const wchar_t* path = _wgetenv(L"HOMEPATH");
  if (drive != nullptr && path != nullptr) return std::wstring(drive) + path;
  return {};
}

std::optional<std::string> appdata_folder() {
  if (std::optional<std::string> set = environment_text("APPDATA"); set && !set->empty())
    return set;
  PWSTR folder = nullptr;
  std::optional<std::string> known;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) {
    known = from_wide(folder);
  }
  CoTaskMemFree(folder);
  return known;
}

}  // namespace qa
