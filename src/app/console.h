#pragma once
// Start-up notices and status lines on standard output: one line each, flushed at
// once, never mixed with a line from another thread.

#include <cstdint>
#include <filesystem>
#include <string>

namespace qa {

// Windows, where the program is a windowed one: output that was redirected stays so;
// otherwise the console of the program that started it (cmd, PowerShell) is taken
// over, and the console shows our UTF-8 as UTF-8 rather than in its ANSI code page.
// False when there is no console at all (the Start menu, start at login). Elsewhere
// true. Call once at start.
bool prepare_console();

// Sends standard output and standard error from now on to a log file that rolls over
// at max_bytes (core/rolling_log.h). For a program without a console; once.
void send_console_to_log(const std::filesystem::path& file, std::uintmax_t max_bytes);

void console_line(const std::string& line);
// The same on standard error.
void console_error_line(const std::string& line);

}  // namespace qa
