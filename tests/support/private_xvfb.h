#pragma once
// An Xvfb of our own, for tests and benchmarks that need a screen of a given size or
// kind; DISPLAY points at it while it lives and is put back afterwards.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace qa {

// Restores DISPLAY when it goes.
struct DisplayEnv {
  std::optional<std::string> saved;
  DisplayEnv() {
    if (const char* d = std::getenv("DISPLAY")) saved = d;
  }
  ~DisplayEnv() {
    if (saved)
      setenv("DISPLAY", saved->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  DisplayEnv(const DisplayEnv&) = delete;
  DisplayEnv& operator=(const DisplayEnv&) = delete;
};

class PrivateXvfb {
 public:
  // `screen` as Xvfb takes it ("1920x1080x24"); `extra` are further server arguments.
  explicit PrivateXvfb(const std::string& screen, const std::vector<std::string>& extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                  screen, "-nolisten",  "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 3);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    running_ = true;
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~PrivateXvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  bool running() const { return running_; }

 private:
  DisplayEnv env_;
  pid_t pid_ = -1;
  bool running_ = false;
};

}  // namespace qa
