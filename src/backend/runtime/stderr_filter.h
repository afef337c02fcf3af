#pragma once
// Removes the input-method framework's "IMKCFRunLoopWakeUpReliable ... error messaging
// the mach port" lines from standard error on macOS. It works on the descriptor, so it
// also catches what system libraries write directly.

#include <string_view>

#include "backend/platform/platform_kind.h"

namespace qa {

// Installs the filter once per process on macOS; does nothing elsewhere or when it is
// already installed. A failed set-up leaves standard error as it was.
void install_macos_stderr_noise_filter();
// The same for a given platform kind, so the descriptor work can be checked anywhere.
void install_stderr_noise_filter(PlatformKind platform);

// Whether one line (bytes, line feed included when it has one) is the noise.
bool is_stderr_noise_line(std::string_view line);

// Copies read_fd to out_fd line by line, noise removed, until read_fd reaches its end
// or fails; a last line without line feed is passed on at the end. Write errors lose
// the line and nothing else.
void relay_stderr_lines(int read_fd, int out_fd);

}  // namespace qa
