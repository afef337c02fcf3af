#pragma once
// Running a helper program to completion with its output captured; no shell.

#include <chrono>
#include <string>
#include <vector>

namespace qa {

struct ProcessOutput {
  bool started = true;     // false when the program could not be started
  bool timed_out = false;  // stopped after the limit
  int exit_code = 0;
  std::string out;
  std::string err;  // standard error, or why the start failed
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual ProcessOutput run(const std::string& program, const std::vector<std::string>& args,
                            std::chrono::milliseconds limit) = 0;
};

}  // namespace qa
