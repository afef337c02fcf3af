#include "support/standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/files.h"

extern char** environ;

namespace qa::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kStopGrace = std::chrono::seconds(15);

// Reads up to the first line break; "" when the program ends or the time runs out.
std::string read_first_line(int fd, std::string& seen) {
  auto deadline = Clock::now() + kStartWait;
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (auto nl = seen.find('\n'); nl != std::string::npos) return seen.substr(0, nl);
  }
  return "";
}

}  // namespace

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

std::filesystem::path standin_program(const std::string& name) {
  return std::filesystem::path(QA_BINARY_DIR) / "tools" / name;
}

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (!extra.contains(entry.substr(0, entry.find('=')))) out.push_back(entry);
  }
  for (const auto& [name, value] : extra) {
    if (!value.empty()) out.push_back(name + "=" + value);
  }
  return out;
}

pid_t start_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                  int out_fd, int err_fd, const std::map<std::string, std::string>& env) {
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_words = merged_environment(env);
  std::vector<char*> envp;
  for (auto& w : env_words) envp.push_back(w.data());
  envp.push_back(nullptr);

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
#endif
    (void)parent;
    dup2(out_fd, STDOUT_FILENO);
    if (err_fd >= 0) dup2(err_fd, STDERR_FILENO);
    // Signals the test blocks must not stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

StandinProcess::StandinProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  try {
    pid_ = start_child(program, args, fds[1]);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);
  out_fd_ = fds[0];

  std::string seen;
  std::string line = read_first_line(out_fd_, seen);
  const std::string head = "listening https://127.0.0.1:";
  if (line.rfind(head, 0) == 0) {
    std::size_t end = line.find('/', head.size());
    std::string digits = line.substr(head.size(), end - head.size());
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
        digits.size() <= 5) {
      port_ = static_cast<std::uint16_t>(std::stoul(digits));
      url_ = line.substr(std::string("listening ").size());
      return;
    }
  }
  int status = stop();
  throw std::runtime_error(program.filename().string() + " did not start (status " +
                           std::to_string(status) + "), output: " + seen);
}

StandinProcess::~StandinProcess() { stop(); }

int StandinProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int wait_status = 0;
    auto deadline = Clock::now() + kStopGrace;
    pid_t done = 0;
    while ((done = waitpid(pid_, &wait_status, WNOHANG)) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      kill(pid_, SIGKILL);
      done = waitpid(pid_, &wait_status, 0);
    }
    exit_status_ = done == pid_ ? status_of(wait_status) : -1;
    pid_ = -1;
  }
  if (out_fd_ >= 0) {
    close(out_fd_);
    out_fd_ = -1;
  }
  return exit_status_;
}

Standins::Standins(const StandinOptions& options) : ark_api_key_(options.ark_api_key) {
  auto certs = (dir_.path() / "certs").string();
  auto seed = dir_.path() / "seed.json";
  write_file(seed, dump_pretty(options.seed));
  cloud_ = std::make_unique<StandinProcess>(
      standin_program("cloud_standin"),
      std::vector<std::string>{"--db", db_file().string(), "--port", "0", "--cert-dir", certs,
                               "--seed", seed.string()});
  // Started after the cloud stand-in has made the CA, so both serve under the same one.
  std::vector<std::string> ark_args = {"--port", "0",         "--cert-dir",
                                       certs,    "--api-key", ark_api_key_};
  if (!options.ark_fault.empty()) ark_args.insert(ark_args.end(), {"--fault", options.ark_fault});
  ark_ = std::make_unique<StandinProcess>(standin_program("ark_standin"), ark_args);
}

Standins::~Standins() {
  for (auto* p : {ark_.get(), cloud_.get()})
    if (int status = p->stop(); status != 0)
      ADD_FAILURE() << "a stand-in exited with status " << status;
}

void Standins::export_environment() const {
  setenv("WEXMOOR_CA_BUNDLE", ca_file().c_str(), 1);
  setenv("WEXMOOR_CLOUD_API_BASE", cloud_base().c_str(), 1);
  setenv("WEXMOOR_ARK_ENDPOINT", ark_endpoint().c_str(), 1);
}

}  // namespace qa::test
