#pragma once
// One copy of the program per data folder on Linux: two copies would upload every
// capture twice and write the same idle buffer. The first copy holds a lock file in
// the data folder for its whole life (the system drops it with the process, so a
// killed copy leaves nothing that blocks the next start) and answers later copies on a
// local socket that only processes of the same user may use.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qa {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // Answers later copies: on_show is called for each request to show the window and
  // says whether a window was there to show.
  virtual void serve(std::function<bool()> on_show) = 0;
};

struct InstanceClaim {
  // Held for the process's life; null when it could not be taken.
  std::unique_ptr<InstanceLock> lock;
  // Another copy holds the folder.
  bool held_elsewhere = false;
  // Why the lock could not be taken, or later copies cannot be answered.
  std::string error;
};

InstanceClaim claim_instance(const std::filesystem::path& data_dir);

// What the running copy said to a request to show its window.
enum class ShowAnswer { shown, no_window, no_answer };
ShowAnswer ask_running_copy_to_show(const std::filesystem::path& data_dir);

}  // namespace qa
