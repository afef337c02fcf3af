#pragma once
// ProcessRunner over posix_spawn, for Linux and macOS.

#include "backend/platform/process.h"
#include "core/event.h"

namespace qa {

class PosixProcessRunner : public ProcessRunner {
 public:
  PosixProcessRunner() = default;
  // Runs also end, as if at their limit, soon after cancel is set (it must outlive this).
  explicit PosixProcessRunner(const Event& cancel) : cancel_(&cancel) {}

  ProcessOutput run(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit) override;

 private:
  const Event* cancel_ = nullptr;
};

}  // namespace qa
