// The launcher through kernel32 and shell32. Compiled on Windows only.
#include <windows.h>

#include <shellapi.h>

#include "backend/platform/launcher.h"
#include "backend/platform/windows/command_line.h"
#include "core/path_text.h"
#include "core/wide_text.h"

namespace qa {
namespace {

std::string last_error_text(const char* what) {
  return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// A bare name is looked up in the folders of PATH only, as on POSIX: CreateProcess on
// its own would try the program's and the current folder first, where a planted copy
// could wait. Empty when it is not found.
std::wstring find_on_path(const std::wstring& name) {
  std::wstring folders(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
  if (folders.empty()) return {};
  folders.resize(
      GetEnvironmentVariableW(L"PATH", folders.data(), static_cast<DWORD>(folders.size())));
  std::wstring found(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = SearchPathW(folders.c_str(), name.c_str(), L".exe",
                                static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (n == 0) return {};
    if (n < found.size()) {
      found.resize(n);
      return found;
    }
    found.resize(n);  // too small: n is the size needed
  }
  return {};
}

class WinLauncher final : public ProcessLauncher {
 public:
  void start_detached(const std::filesystem::path& program,
                      const std::vector<std::string>& args) override {
    const std::wstring app =
        program.has_parent_path() ? program.wstring() : find_on_path(program.wstring());
    if (app.empty()) throw LaunchError(path_utf8(program) + ": not found on PATH");
    std::wstring line = command_line_of(app, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, &pi)) {
      throw LaunchError(path_utf8(program) + ": " + last_error_text("CreateProcessW"));
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }

  void open_detached(const std::string& target) override {
    auto rc = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", to_wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (rc <= 32) throw LaunchError("ShellExecuteW failed (code " + std::to_string(rc) + ")");
  }
};

}  // namespace

ProcessLauncher& host_launcher() {
  static WinLauncher launcher;
  return launcher;
}

}  // namespace qa
