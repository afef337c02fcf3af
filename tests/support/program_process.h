#pragma once
// Runs a program of this build as a real process for tests: its own environment
// additions, every line it prints on standard output and standard error collected as
// it comes, waits for a line or for its end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace qa::test {

// The built program quindle_assistant of this build tree.
std::filesystem::path main_program();

class ProgramProcess {
 public:
  // env: variables set (or, with an empty value, removed) on top of this process's.
  ProgramProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});
  // Kills a program still running.
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  ProcessId pid() const { return child_.id; }
  // The signal on POSIX, Ctrl+Break on Windows; false when it could not be sent.
  bool signal(int number);
  // Ends it at once (SIGKILL, TerminateProcess).
  void kill();

  // Both streams' lines so far, in the order they arrived.
  std::vector<std::string> lines() const;
  std::vector<std::string> stderr_lines() const;
  bool has_line(const std::string& part) const;
  // Waits until a line contains part; false when the program ended or time ran out.
  // Both waits stretch their time-out by the test time factor.
  bool wait_for_line(const std::string& part,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The exit status (128 + signal when killed); nullopt when still running after timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Everything printed, for failure messages.
  std::string transcript() const;

 private:
  void read_output(int stream, PipeEnd pipe);
  bool seen_locked(const std::string& part) const;

  Child child_;
  std::thread readers_[2];
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::vector<std::string> err_lines_;
  int open_streams_ = 2;
  std::atomic<bool> abandon_output_{false};
  std::optional<int> status_;
};

}  // namespace qa::test
