#include "support/child_process.h"

#ifdef _WIN32
#include "backend/platform/windows/command_line.h"
#include "common/stop_request.h"
#include "core/wide_text.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
extern char** environ;
#endif

namespace qa::test {

std::filesystem::path built_program(const std::filesystem::path& dir, const std::string& name) {
#ifdef _WIN32
  return std::filesystem::path(QA_BINARY_DIR) / dir / (name + ".exe");
#else
  return std::filesystem::path(QA_BINARY_DIR) / dir / name;
#endif
}

#ifdef _WIN32

const PipeEnd kNoPipe = nullptr;

namespace {

bool same_name(std::wstring_view entry, const std::wstring& name) {
  const std::size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with "="
  if (eq != name.size()) return false;
  return CompareStringOrdinal(entry.data(), static_cast<int>(eq), name.data(),
                              static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

std::wstring environment_block(const std::map<std::string, std::string>& extra) {
  std::vector<std::pair<std::wstring, std::wstring>> wide_extra;
  for (const auto& [name, value] : extra) wide_extra.emplace_back(to_wide(name), to_wide(value));
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* e = strings; *e != L'\0'; e += wcslen(e) + 1) {
    std::wstring_view entry(e);
    const bool replaced = std::any_of(wide_extra.begin(), wide_extra.end(),
                                      [&](const auto& kv) { return same_name(entry, kv.first); });
    if (!replaced) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : wide_extra) {
    if (!value.empty()) block.append(name + L"=" + value).push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// Children are killed when the test process ends, however it ends.
HANDLE kill_on_exit_job() {
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (j != nullptr)
      SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return j;
  }();
  return job;
}

// Handles are made inheritable only while one child starts, so that children started
// at the same time by other threads do not hold each other's pipes open.
std::mutex start_mu;

}  // namespace

Pipe make_pipe() {
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) throw std::runtime_error("pipe failed");
  return {r, w};
}

void close_pipe_end(PipeEnd& end) {
  if (end != kNoPipe) CloseHandle(end);
  end = kNoPipe;
}

long read_pipe(PipeEnd end, char* data, std::size_t size) {
  DWORD n = 0;
  if (!ReadFile(end, data, static_cast<DWORD>(size), &n, nullptr)) return -1;
  return static_cast<long>(n);
}

bool wait_readable(PipeEnd end, std::chrono::milliseconds timeout) {
  // Anonymous pipes cannot be waited on: look now and then.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(end, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Child start_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                  PipeEnd out, PipeEnd err, const std::map<std::string, std::string>& env) {
  std::wstring command;
  append_quoted(command, program.wstring());
  for (const auto& a : args) {
    command += L' ';
    append_quoted(command, to_wide(a));
  }
  std::wstring block = environment_block(env);
  if (err == kNoPipe) err = GetStdHandle(STD_ERROR_HANDLE);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  BOOL started = FALSE;
  {
    std::lock_guard lock(start_mu);
    for (HANDLE h : {out, err}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    started =
        CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED,
                       block.data(), nullptr, &startup, &info);
    for (HANDLE h : {out, err}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  if (!started) {
    throw std::runtime_error("cannot start " + program.string() + " (error " +
                             std::to_string(GetLastError()) + ")");
  }
  // In the job before it runs, so that nothing it starts escapes the kill at exit.
  if (HANDLE job = kill_on_exit_job()) AssignProcessToJobObject(job, info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  Child child;
  child.id = info.dwProcessId;
  child.process = info.hProcess;
  child.stop_event =
      CreateEventW(nullptr, TRUE, FALSE, tools::stop_event_name(info.dwProcessId).c_str());
  return child;
}

std::optional<int> wait_child(Child& child, std::chrono::milliseconds timeout) {
  if (child.process == nullptr) return std::nullopt;
  if (WaitForSingleObject(child.process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(child.process, &code);
  CloseHandle(child.process);
  child.process = nullptr;
  if (child.stop_event != nullptr) CloseHandle(child.stop_event);
  child.stop_event = nullptr;
  return static_cast<int>(code);
}

bool request_stop(const Child& child, int) {
  if (child.stop_event != nullptr) SetEvent(child.stop_event);
  return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.id) != 0;
}

void kill_child(const Child& child) {
  if (child.process != nullptr) TerminateProcess(child.process, kKilledStatus);
}

#else

const PipeEnd kNoPipe = -1;

namespace {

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

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

Pipe make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

void close_pipe_end(PipeEnd& end) {
  if (end >= 0) close(end);
  end = -1;
}

long read_pipe(PipeEnd end, char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = read(end, data, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool wait_readable(PipeEnd end, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{end, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

Child start_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                  PipeEnd out, PipeEnd err, const std::map<std::string, std::string>& env) {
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
    dup2(out, STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    // Signals the test blocks must not stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return Child{pid};
}

std::optional<int> wait_child(Child& child, std::chrono::milliseconds timeout) {
  if (child.id <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int wait_status = 0;
    const pid_t done = waitpid(child.id, &wait_status, WNOHANG);
    if (done == child.id) {
      child.id = -1;
      return status_of(wait_status);
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool request_stop(const Child& child, int posix_signal) {
  return child.id > 0 && kill(child.id, posix_signal) == 0;
}

void kill_child(const Child& child) {
  if (child.id > 0) kill(child.id, SIGKILL);
}

#endif

}  // namespace qa::test
