#pragma once
// Runs a program of this build as a real process for tests: its own environment
// additions, every line it prints on standard output and standard error collected as
// it comes, waits for a line or for its end.

#include <sys/types.h>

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

  pid_t pid() const { return pid_; }
  void signal(int number);

  // Both streams' lines so far, in the order they arrived.
  std::vector<std::string> lines() const;
  std::vector<std::string> stderr_lines() const;
  bool has_line(const std::string& part) const;
  // Waits until a line contains part; false when the program ended or time ran out.
  bool wait_for_line(const std::string& part,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The exit status (128 + signal when killed); nullopt when still running after timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Everything printed, for failure messages.
  std::string transcript() const;

 private:
  void read_output(int out_fd, int err_fd);
  bool seen_locked(const std::string& part) const;

  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::vector<std::string> err_lines_;
  bool output_closed_ = false;
  std::optional<int> status_;
};

}  // namespace qa::test
