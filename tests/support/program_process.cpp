#include "support/program_process.h"

#include "support/standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qa::test {

std::filesystem::path main_program() {
  return std::filesystem::path(QA_BINARY_DIR) / "src" / "quindle_assistant";
}

ProgramProcess::ProgramProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = start_child(program, args, out[1], err[1], env);
  close(out[1]);
  close(err[1]);
  reader_ = std::thread([this, o = out[0], e = err[0]] { read_output(o, e); });
}

ProgramProcess::~ProgramProcess() {
  if (!wait(std::chrono::milliseconds(0))) {
    kill(pid_, SIGKILL);
    wait(std::chrono::seconds(30));
  }
  if (reader_.joinable()) reader_.join();
}

void ProgramProcess::signal(int number) { kill(pid_, number); }

void ProgramProcess::read_output(int out_fd, int err_fd) {
  std::string pending[2];
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lock(mu_);
      if (n <= 0) {
        if (!pending[i].empty()) (i == 0 ? lines_ : err_lines_).push_back(pending[i]);
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        pending[i].append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending[i].find('\n')) != std::string::npos) {
          (i == 0 ? lines_ : err_lines_).push_back(pending[i].substr(0, nl));
          pending[i].erase(0, nl + 1);
        }
      }
      cv_.notify_all();
    }
  }
  std::lock_guard lock(mu_);
  output_closed_ = true;
  cv_.notify_all();
}

std::vector<std::string> ProgramProcess::lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::vector<std::string> ProgramProcess::stderr_lines() const {
  std::lock_guard lock(mu_);
  return err_lines_;
}

bool ProgramProcess::seen_locked(const std::string& part) const {
  for (const auto* list : {&lines_, &err_lines_}) {
    for (const auto& line : *list) {
      if (line.find(part) != std::string::npos) return true;
    }
  }
  return false;
}

bool ProgramProcess::has_line(const std::string& part) const {
  std::lock_guard lock(mu_);
  return seen_locked(part);
}

bool ProgramProcess::wait_for_line(const std::string& part, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, timeout, [&] { return seen_locked(part) || output_closed_; });
  return seen_locked(part);
}

std::optional<int> ProgramProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int wait_status = 0;
    const pid_t done = waitpid(pid_, &wait_status, WNOHANG);
    if (done == pid_) {
      status_ = status_of(wait_status);
      // What it printed last is still in the pipe; helpers it started may hold the pipe
      // open longer, so the wait for the end of the output is bounded.
      std::unique_lock lock(mu_);
      cv_.wait_for(lock, std::chrono::seconds(5), [this] { return output_closed_; });
      return status_;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ProgramProcess::transcript() const {
  std::lock_guard lock(mu_);
  std::string out = "--- stdout\n";
  for (const auto& line : lines_) out += line + "\n";
  out += "--- stderr\n";
  for (const auto& line : err_lines_) out += line + "\n";
  return out;
}

}  // namespace qa::test
