#pragma once
// ProcessRunner over posix_spawn, for Linux and macOS.

#include "backend/platform/process.h"

namespace qa {

class PosixProcessRunner : public ProcessRunner {
 public:
  ProcessOutput run(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit) override;
};

}  // namespace qa
