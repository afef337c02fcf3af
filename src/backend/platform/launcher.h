#pragma once
// Starting processes that outlive the program: installers, the system's opener for a
// file, folder or web address. Never through a command shell, so no argument is ever
// read as shell syntax.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qa {

// Why a process could not be started; the text describes the failure for the user.
class LaunchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // program with args, detached from this program's console, in a process group (or
  // session) of its own; not waited for. Throws LaunchError.
  virtual void start_detached(const std::filesystem::path& program,
                              const std::vector<std::string>& args) = 0;
  // Hands target to the system's opener ("open" on macOS, "xdg-open" on other POSIX
  // systems, the default action on Windows) the same detached way. Throws LaunchError.
  virtual void open_detached(const std::string& target) = 0;
};

// This system's launcher.
ProcessLauncher& host_launcher();

}  // namespace qa
