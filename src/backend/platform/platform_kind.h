#pragma once
// Which operating system a piece of platform logic is written for. Logic that differs
// by system takes this as a value, so every system's rules run in tests anywhere.

#include <string>

namespace qa {

enum class PlatformKind { windows, macos, other };

#if defined(_WIN32)
inline constexpr PlatformKind HOST_PLATFORM = PlatformKind::windows;
#elif defined(__APPLE__)
inline constexpr PlatformKind HOST_PLATFORM = PlatformKind::macos;
#else
inline constexpr PlatformKind HOST_PLATFORM = PlatformKind::other;
#endif

// The running system's short name as users see it in messages: "win32", "darwin",
// "linux", or the kernel's own name elsewhere.
std::string host_system_name();

}  // namespace qa
