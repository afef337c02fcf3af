#include "app/console.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>

#include "core/rolling_log.h"

namespace qa {

namespace {
std::mutex console_mu;
// The process's one standard output, when it goes to a file; lives to the end.
std::unique_ptr<RollingLogFile> console_log;

#if defined(_WIN32)
bool usable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}
#endif
}  // namespace

bool prepare_console() {
#if defined(_WIN32)
  if (!usable(STD_OUTPUT_HANDLE) && !usable(STD_ERROR_HANDLE)) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    // The C runtime opened no streams for a windowed program: open the console's.
    FILE* ignored = nullptr;
    freopen_s(&ignored, "CONOUT$", "w", stdout);
    freopen_s(&ignored, "CONOUT$", "w", stderr);
    std::cout.clear();
    std::cerr.clear();
  }
  SetConsoleOutputCP(CP_UTF8);
#endif
  return true;
}

void send_console_to_log(const std::filesystem::path& file, std::uintmax_t max_bytes) {
  std::lock_guard lock(console_mu);
  if (console_log) return;
  console_log = std::make_unique<RollingLogFile>(file, max_bytes);
  std::cout.rdbuf(console_log.get());
  std::cerr.rdbuf(console_log.get());
}

void console_line(const std::string& line) {
  std::lock_guard lock(console_mu);
  std::cout << line << std::endl;
}

void console_error_line(const std::string& line) {
  std::lock_guard lock(console_mu);
  std::cerr << line << std::endl;
}

}  // namespace qa
