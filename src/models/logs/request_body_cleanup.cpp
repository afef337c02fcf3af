#include "models/logs/request_body_cleanup.h"

#include <system_error>

#include "core/files.h"
#include "core/json.h"
#include "core/text.h"

namespace qa {
namespace fs = std::filesystem;

namespace {

constexpr const char* kMember = "llm_request_body";

// Adds to result only when the file was replaced by its rewritten form.
void clean_one(const fs::path& path, RequestBodyCleanupResult& result) {
  std::error_code ec;
  const std::uintmax_t old_size = fs::file_size(path, ec);
  if (ec) return;
  auto text = read_file(path);
  if (!text || !utf8_valid(*text)) return;
  auto data = parse_json(*text);
  if (!data || !data->is_object() || !data->contains(kMember)) return;
  data->erase(kMember);

  fs::path tmp = path;
  tmp += ".tmp";
  try {
    write_file(tmp, dump_pretty(*data));
  } catch (const std::exception&) {
    fs::remove(tmp, ec);
    return;
  }
  // A temporary file that cannot be moved stays: the original is still whole.
  fs::rename(tmp, path, ec);
  if (ec) return;
  const std::uintmax_t new_size = fs::file_size(path, ec);
  if (ec) return;
  result.files_cleaned += 1;
  if (old_size > new_size) result.bytes_freed += old_size - new_size;
}

}  // namespace

RequestBodyCleanupResult clean_llm_request_bodies(const std::vector<fs::path>& files,
                                                  const std::atomic<bool>* stop) {
  RequestBodyCleanupResult result;
  for (const fs::path& path : files) {
    if (stop && *stop) break;
    clean_one(path, result);
  }
  return result;
}

std::string request_body_cleanup_report(const RequestBodyCleanupResult& result) {
  const double mb = static_cast<double>(result.bytes_freed) / 1024.0 / 1024.0;
  return "已清理 " + std::to_string(result.files_cleaned) + " 条旧日志中的 LLM 请求体，释放约 " +
         format_one_decimal(mb) + " MB";
}

bool RequestBodyCleanup::start(StatusSink on_status) {
  if (stop_ || started_.exchange(true)) return false;
  thread_.start("llm-request-body-cleanup", [this, on_status = std::move(on_status)] {
    const auto result = clean_llm_request_bodies(iter_activity_log_paths(folders_), &stop_);
    if (result.files_cleaned == 0 || !on_status || stop_) return;
    try {
      on_status(request_body_cleanup_report(result));
    } catch (...) {
      // The report is a courtesy; its failure changes nothing on disk.
    }
  });
  return true;
}

void RequestBodyCleanup::stop() {
  stop_ = true;
  thread_.join_all();
}

}  // namespace qa
