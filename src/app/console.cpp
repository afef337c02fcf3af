#include "app/console.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <iostream>
#include <mutex>

namespace qa {

namespace {
std::mutex console_mu;
}

void prepare_console() {
#if defined(_WIN32)
  SetConsoleOutputCP(CP_UTF8);
#endif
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
