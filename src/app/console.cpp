#include "app/console.h"

#include <iostream>
#include <mutex>

namespace qa {

namespace {
std::mutex console_mu;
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
