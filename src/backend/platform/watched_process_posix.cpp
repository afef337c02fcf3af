#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "backend/platform/watched_process.h"

extern char** environ;

namespace qa {

namespace {

class PosixWatchedProcess final : public WatchedProcess {
 public:
  explicit PosixWatchedProcess(pid_t pid) : pid_(pid) {}
  ~PosixWatchedProcess() override {
    terminate();
    wait();
  }

  void wait() override {
    // Waits without reaping, so that terminate() never signals a reused process id.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard lock(mu_);
    if (reaped_) return;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

  void terminate() override {
    std::lock_guard lock(mu_);
    if (reaped_) return;
    // The whole group: a browser's helpers go with it.
    if (::kill(-pid_, SIGTERM) != 0) ::kill(pid_, SIGTERM);
  }

 private:
  const pid_t pid_;
  std::mutex mu_;  // guards reaped_ against the signal
  bool reaped_ = false;
};

}  // namespace

std::unique_ptr<WatchedProcess> start_watched_process(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  // The program blocks its stop signals on its threads; the child must not inherit that.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, number);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A browser talks a lot on its streams; none of it is for the program's console.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string file = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(file.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = program.has_parent_path()
                     ? posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ)
                     : posix_spawnp(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw LaunchError(file + ": " + std::strerror(rc));
  return std::make_unique<PosixWatchedProcess>(pid);
}

}  // namespace qa
#endif
