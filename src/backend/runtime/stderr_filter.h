#pragma once
// Removes the input-method framework's "IMKCFRunLoopWakeUpReliable ... error messaging
// the mach port" lines from standard error on macOS. It works on the descriptor, so it
// also catches what system libraries write directly.

#include <string_view>

#include "backend/platform/platform_kind.h"
#include "core/owned_threads.h"

namespace qa {

// The filter while it lives: installed on macOS (the platform kind is given so that the
// descriptor work can be checked anywhere), once per process; nothing elsewhere, when
// one is installed already or when the set-up fails. The end puts standard error back,
// which ends the relay thread, and joins it.
class StderrNoiseFilter {
 public:
  explicit StderrNoiseFilter(PlatformKind platform = HOST_PLATFORM);
  ~StderrNoiseFilter();
  StderrNoiseFilter(const StderrNoiseFilter&) = delete;
  StderrNoiseFilter& operator=(const StderrNoiseFilter&) = delete;

 private:
  int original_fd_ = -1;  // standard error as it was; -1 when this one installed nothing
  // Ends the relay even while a child started meanwhile still holds the pipe.
  int wake_fds_[2] = {-1, -1};
  OwnedThreads relay_;
};

// Whether one line (bytes, line feed included when it has one) is the noise.
bool is_stderr_noise_line(std::string_view line);

// Copies read_fd to out_fd line by line, noise removed, until read_fd reaches its end
// or fails, or (POSIX) wake_fd turns readable while read_fd holds nothing more; a last
// line without line feed is passed on at the end. Write errors lose the line and
// nothing else.
void relay_stderr_lines(int read_fd, int out_fd, int wake_fd = -1);

}  // namespace qa
