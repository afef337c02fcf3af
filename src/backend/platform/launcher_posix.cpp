// The launcher on macOS, Linux and other POSIX systems.
#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "backend/platform/launcher.h"

extern char** environ;

namespace qa {
namespace {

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
  static void spawn(const std::string& program, const std::vector<std::string>& args) {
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
    // Reaped in the background so that no zombie stays behind while the program runs.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }
};

}  // namespace

ProcessLauncher& host_launcher() {
  static PosixLauncher launcher;
  return launcher;
}

}  // namespace qa
#endif
