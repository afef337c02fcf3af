// The launcher on macOS, Linux and other POSIX systems.
#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "backend/platform/launcher.h"
#include "core/owned_threads.h"

extern char** environ;

namespace qa {
namespace {

// Reaps the children it is given, so that none stays a zombie while the program runs:
// one thread, there while a child runs, that looks for ended ones now and then. Its end
// stops that thread; children still running are then the system's to reap.
class ChildReaper {
 public:
  ~ChildReaper() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join_all();
  }

  void add(pid_t pid) {
    std::lock_guard lock(mu_);
    children_.push_back(pid);
    if (looking_ || stopping_) return;
    looking_ = true;
    thread_.start("reaper", [this] { run(); });
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      // WNOHANG never blocks; -1 (not ours any more) lets the pid go as well.
      std::erase_if(children_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
      if (children_.empty()) break;
      changed_.wait_for(lock, std::chrono::milliseconds(500));
    }
    looking_ = false;
  }

  std::mutex mu_;  // guards the three below
  std::condition_variable changed_;
  std::vector<pid_t> children_;
  bool looking_ = false;
  bool stopping_ = false;
  OwnedThreads thread_;
};

class PosixLauncher final : public ProcessLauncher {
 public:
  void start_detached(const std::filesystem::path& program,
                      const std::vector<std::string>& args) override {
    spawn(program.string(), args);
  }

  void open_detached(const std::string& target) override {
#if defined(__APPLE__)
    spawn("open", {target});
#else
    spawn("xdg-open", {target});
#endif
  }

 private:
  void spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
#if defined(POSIX_SPAWN_SETSID)
    // A session of its own: the child survives this program and its terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
#else
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
#endif
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw LaunchError(program + ": " + std::strerror(rc));
    reaper_.add(pid);
  }

  ChildReaper reaper_;
};

}  // namespace

ProcessLauncher& host_launcher() {
  static PosixLauncher launcher;
  return launcher;
}

}  // namespace qa
#endif
