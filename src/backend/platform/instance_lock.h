#pragma once
// One copy of the program per data folder on Linux and Windows: two copies would upload
// every capture twice and write the same idle buffer. The first copy holds the folder
// for its whole life (a lock file on Linux, the folder's named pipe on Windows; the
// system drops either with the process, so a killed copy leaves nothing that blocks the
// next start) and answers later copies on a local channel that only processes of the
// same user may use.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qa {

// What the running copy does for later copies. Each function runs on the lock's own
// thread, one request at a time.
struct InstanceService {
  // A request to show the window; whether a window was there to show.
  std::function<bool()> on_show;
  // True once this copy is on its way out: later copies then wait for it to end.
  std::function<bool()> quitting;
  // A command of a later copy (one line of JSON), answered with one line of JSON;
  // empty: commands are refused.
  std::function<std::string(const std::string& request)> on_call;
};

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  virtual void serve(InstanceService service) = 0;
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
// Waits for the copy that holds the folder to end, then claims it.
InstanceClaim claim_instance_when_free(const std::filesystem::path& data_dir);

// What the running copy said to a request to show its window.
enum class ShowAnswer { shown, no_window, quitting, no_answer };
ShowAnswer ask_running_copy_to_show(const std::filesystem::path& data_dir);

// What the running copy answered to a command: its line of JSON, or why there is none.
struct CallAnswer {
  enum class Kind { answered, quitting, refused, no_answer };
  Kind kind = Kind::no_answer;
  std::string text;
};
// Longest request and answer line; commands and their answers are small.
inline constexpr std::size_t INSTANCE_LINE_MAX = 256 * 1024;
CallAnswer ask_running_copy_to_call(const std::filesystem::path& data_dir,
                                    const std::string& request);

}  // namespace qa
