#pragma once
// A program the program starts and keeps an eye on: the browser that shows the app
// window. It lives in a process group (Windows: a job) of its own, so ending it ends
// the helpers it started too; its end can be waited for from one thread while another
// ends it.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/platform/launcher.h"

namespace qa {

class WatchedProcess {
 public:
  virtual ~WatchedProcess() = default;
  // Returns when the process has ended, however it ended.
  virtual void wait() = 0;
  // Asks it to end (SIGTERM to its group; on Windows its job is ended). Harmless after
  // it ended and when called more than once.
  virtual void terminate() = 0;
};

// Starts program with args, without a shell and with no console of its own. Throws
// LaunchError.
std::unique_ptr<WatchedProcess> start_watched_process(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args);

}  // namespace qa
