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

class WinLauncher final : public ProcessLauncher {
 public:
  void start_detached(const std::filesystem::path& program,
                      const std::vector<std::string>& args) override {
    const std::wstring app = program.wstring();
    std::wstring line;
    append_quoted(line, app);
    for (const auto& a : args) {
      line += L' ';
      append_quoted(line, to_wide(a));
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // A bare name is looked up on PATH as on POSIX: that takes no application name.
    const wchar_t* application = program.has_parent_path() ? app.c_str() : nullptr;
    if (!CreateProcessW(application, line.data(), nullptr, nullptr, FALSE,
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
