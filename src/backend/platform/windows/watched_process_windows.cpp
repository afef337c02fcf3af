// Watched processes through kernel32: a job that ends with its last handle holds the
// process and everything it starts. Compiled on Windows only.
#include <windows.h>

#include <mutex>

#include "backend/platform/watched_process.h"
#include "backend/platform/windows/command_line.h"
#include "core/path_text.h"
#include "core/wide_text.h"

namespace qa {
namespace {

class WinWatchedProcess final : public WatchedProcess {
 public:
  WinWatchedProcess(HANDLE process, HANDLE job) : process_(process), job_(job) {}
  ~WinWatchedProcess() override {
    terminate();
    wait();
    CloseHandle(process_);
    if (job_ != nullptr) CloseHandle(job_);
  }

  void wait() override { WaitForSingleObject(process_, INFINITE); }

  void terminate() override {
    std::lock_guard lock(mu_);
    if (ended_) return;
    ended_ = true;
    if (job_ == nullptr || !TerminateJobObject(job_, 0)) TerminateProcess(process_, 0);
  }

 private:
  HANDLE process_;
  HANDLE job_;  // null when the system would not give the process one
  std::mutex mu_;
  bool ended_ = false;
};

HANDLE make_job() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Whatever happens to this program, the browser does not outlive it.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

}  // namespace

std::unique_ptr<WatchedProcess> start_watched_process(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args) {
  const std::wstring app = program.wstring();
  std::wstring line = command_line_of(app, args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Suspended until it is in its job, so no helper it starts escapes.
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &si, &pi)) {
    throw LaunchError(path_utf8(program) + ": CreateProcessW failed (error " +
                      std::to_string(GetLastError()) + ")");
  }
  HANDLE job = make_job();
  if (job != nullptr && !AssignProcessToJobObject(job, pi.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  return std::make_unique<WinWatchedProcess>(pi.hProcess, job);
}

}  // namespace qa
