#pragma once
// Start-up notices and status lines on standard output: one line each, flushed at
// once, never mixed with a line from another thread.

#include <string>

namespace qa {

// Windows: the console shows our UTF-8 as UTF-8 rather than in its ANSI code page.
// Elsewhere nothing to do. Call once at start.
void prepare_console();

void console_line(const std::string& line);
// The same on standard error.
void console_error_line(const std::string& line);

}  // namespace qa
