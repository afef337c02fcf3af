#pragma once
// Frees disk space by removing the stored model request ("llm_request_body", screenshots
// as data URLs) from old local activity files, in the background.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/owned_threads.h"
#include "models/logs/log_index.h"
#include "models/logs/status_sink.h"

namespace qa {

struct RequestBodyCleanupResult {
  int files_cleaned = 0;
  std::uintmax_t bytes_freed = 0;
};

// Rewrites every file that holds the member without it, through "<name>.tmp" and one
// rename, so a reader never sees a half-written file. Files that cannot be read, parsed
// or replaced are skipped. Stops between files once *stop is set.
RequestBodyCleanupResult clean_llm_request_bodies(const std::vector<std::filesystem::path>& files,
                                                  const std::atomic<bool>* stop = nullptr);

// "已清理 N 条旧日志中的 LLM 请求体，释放约 X.X MB"
std::string request_body_cleanup_report(const RequestBodyCleanupResult& result);

// The clean-up of every candidate folder on the thread "llm-request-body-cleanup", once
// per instance; the engine owns one, so it runs once per run of the program.
class RequestBodyCleanup {
 public:
  explicit RequestBodyCleanup(LogFolders folders) : folders_(std::move(folders)) {}
  ~RequestBodyCleanup() { stop(); }
  RequestBodyCleanup(const RequestBodyCleanup&) = delete;
  RequestBodyCleanup& operator=(const RequestBodyCleanup&) = delete;

  // Starts the clean-up and returns at once; only the first call before stop starts
  // anything (the result says whether this one did). on_status gets the one report line when a file
  // was cleaned.
  bool start(StatusSink on_status = {});
  // Waits for a started clean-up to end.
  void wait() { thread_.join_all(); }
  // Makes a running clean-up stop after its current file, and waits for that, so that
  // on_status is never called after the caller is gone.
  void stop();

 private:
  const LogFolders folders_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  OwnedThreads thread_;
};

}  // namespace qa
