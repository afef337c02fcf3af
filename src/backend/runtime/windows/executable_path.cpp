#include "backend/runtime/host_facts.h"

#include <windows.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace qa {

std::filesystem::path current_executable_path() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      std::error_code ec;
      std::filesystem::path exe = std::filesystem::canonical(std::wstring(buf.data(), n), ec);
      return ec ? std::filesystem::path(std::wstring(buf.data(), n)) : exe;
    }
    buf.resize(buf.size() * 2);
  }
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

}  // namespace qa
