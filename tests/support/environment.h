#pragma once
// This process's environment for tests, in UTF-8 on every platform. On Windows both
// the C runtime's copy (getenv) and the system's (child processes, wide reads) change.

#include <optional>
#include <string>

namespace qa::test {

std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// TZ, and the C runtime told to read it again. Use the forms both runtimes know:
// a three-letter name and the hours west of UTC, e.g. "UTC-8" for UTC+8.
void set_time_zone(const std::string& tz);

// True inside Wine, whose emulation differs from a real Windows in a few places that
// tests have to know about.
bool running_under_wine();

}  // namespace qa::test
