#pragma once
// Start-up notices and status lines on standard output: one line each, flushed at
// once, never mixed with a line from another thread.

#include <string>

namespace qa {

void console_line(const std::string& line);
// The same on standard error.
void console_error_line(const std::string& line);

}  // namespace qa
