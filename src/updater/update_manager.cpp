#include "updater/update_manager.h"

#include <cctype>
#include <cmath>
#include <fstream>

#include "core/crypto.h"
#include "core/files.h"
#include "core/http.h"
#include "core/path_text.h"

namespace qa {

namespace fs = std::filesystem;

// Everything the download thread touches.
struct UpdateManager::State {
  fs::path download_dir;
  PlatformKind platform;
  std::chrono::milliseconds timeout;

  mutable std::mutex lock;  // guards downloading
  mutable std::condition_variable idle;
  bool downloading = false;

  std::atomic<bool> abort{false};  // set when the manager goes: the transfer stops
  std::atomic<long long> progress{0};
  std::atomic<long long> downloaded_bytes{0};
  std::atomic<long long> total_bytes{0};

  mutable std::mutex data_mu;  // guards downloaded_file and update_info
  std::optional<fs::path> downloaded_file;
  std::optional<Json> update_info;

  void finish() {
    std::lock_guard guard(lock);
    downloading = false;
    idle.notify_all();
  }
};

namespace {

Json result(bool success, const char* message) {
  return Json{{"success", success}, {"message", message}};
}

bool safe_in_file_name(const std::string& version) {
  if (version.empty() || version.front() == '.') return false;
  for (unsigned char c : version) {
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '+')) return false;
  }
  return true;
}

// Old installers of any version; the name pattern is the one every platform saves
// under, plus the disk images saved on macOS.
bool is_old_installer(const fs::path& p) {
  const std::string name = path_utf8(p.filename());
  if (name.rfind("wexmoor-", 0) != 0) return false;
  const std::string ext = path_utf8(p.extension());
  return ext == ".exe" || ext == ".dmg";
}

}  // namespace

UpdateManager::UpdateManager(UpdatePaths paths, ProcessLauncher& launcher, PlatformKind platform,
                             std::chrono::milliseconds download_timeout)
    : paths_(std::move(paths)),
      launcher_(launcher),
      platform_(platform),
      download_timeout_(download_timeout),
      state_(std::make_unique<State>()) {
  state_->download_dir = paths_.download_dir;
  state_->platform = platform_;
  state_->timeout = download_timeout_;
}

UpdateManager::~UpdateManager() {
  state_->abort = true;
  download_.join_all();
}

Json UpdateManager::load_skip_state() const { return read_json_object_file(paths_.state_file); }

void UpdateManager::save_skip_version(const std::string& version) const {
  // Read and write as one step, so no concurrent skip undoes another's keys.
  FileWriteLock lock(paths_.state_file);
  Json state = load_skip_state();
  state["skipped_version"] = version;
  write_file_atomic(paths_.state_file, dump_pretty(state) + "\n");
}

bool UpdateManager::is_version_skipped(const std::string& version) const {
  const Json state = load_skip_state();
  const Json* skipped = find_member(state, "skipped_version");
  return skipped && skipped->is_string() && skipped->get_ref<const std::string&>() == version;
}

fs::path UpdateManager::ensure_download_dir() const {
  fs::create_directories(paths_.download_dir);
  return paths_.download_dir;
}

void UpdateManager::set_update_info(Json info) {
  std::lock_guard guard(state_->data_mu);
  state_->update_info = std::move(info);
}

std::optional<Json> UpdateManager::get_update_info() const {
  std::lock_guard guard(state_->data_mu);
  return state_->update_info;
}

std::optional<std::string> UpdateManager::installer_file_name(const std::string& version) const {
  if (!safe_in_file_name(version)) return std::nullopt;
  if (platform_ == PlatformKind::macos) return "wexmoor-macos-" + version + ".dmg";
  return "wexmoor-windows-" + version + ".exe";
}

Json UpdateManager::start_download(const Json& update_info) {
  {
    std::lock_guard guard(state_->lock);
    if (state_->downloading) return result(false, "正在下载中，请稍候");
    state_->downloading = true;
    state_->progress = 0;
    state_->downloaded_bytes = 0;
    state_->total_bytes = 0;
  }
  const Json* version = find_member(update_info, "version");
  std::optional<std::string> name;
  if (version && version->is_string()) name = installer_file_name(version->get<std::string>());
  try {
    download_.start("ota-download", [state = state_.get(), update_info, name = std::move(name)] {
      run_download(*state, update_info, name);
    });
  } catch (const std::exception&) {
    state_->progress = -1;
    state_->finish();
  }
  return result(true, "开始下载");
}

void UpdateManager::run_download(State& state, Json job, std::optional<std::string> target_name) {
  try {
    const std::string url = job.at("download_url").get<std::string>();
    (void)job.at("version").get<std::string>();
    const long long file_size = whole_number(job.value("file_size", Json(0))).value_or(0);

    fs::create_directories(state.download_dir);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(state.download_dir, ec)) {
      std::error_code ignored;
      if (is_old_installer(entry.path())) fs::remove(entry.path(), ignored);
    }
    if (!target_name) throw std::runtime_error("version unusable in a file name");
    const fs::path target = state.download_dir / *target_name;
    state.total_bytes = file_size;

    // Opened with the first byte of a good reply, so an error status leaves no file.
    std::ofstream out;
    auto open_target = [&] {
      if (!out.is_open()) out.open(target, std::ios::binary | std::ios::trunc);
      return out.is_open();
    };
    HttpSession session;
    bool sized = false;
    DownloadResult r = session.download(
        url,
        [&](const char* data, std::size_t size) {
          if (!open_target()) return false;
          out.write(data, static_cast<std::streamsize>(size));
          return static_cast<bool>(out);
        },
        [&](std::uint64_t received, std::uint64_t announced) {
          // The reply's Content-Length wins over the offer's size.
          if (!sized && announced > 0) state.total_bytes = static_cast<long long>(announced);
          sized = true;
          state.downloaded_bytes = static_cast<long long>(received);
          const long long total = state.total_bytes;
          if (total > 0) {
            state.progress = static_cast<long long>(
                std::trunc(static_cast<double>(received) / static_cast<double>(total) * 100.0));
          }
        },
        state.timeout, &state.abort);
    if (!r.error.empty() || r.status >= 400) throw std::runtime_error(r.error);
    if (!open_target()) throw std::runtime_error("cannot create " + path_utf8(target));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path_utf8(target));
    {
      std::lock_guard guard(state.data_mu);
      state.downloaded_file = target;
      state.update_info = std::move(job);
    }
    state.progress = 100;
  } catch (const std::exception&) {
    {
      std::lock_guard guard(state.data_mu);
      state.downloaded_file.reset();
    }
    state.progress = -1;
  }
  state.finish();
}

Json UpdateManager::get_progress() const {
  bool downloading;
  {
    std::lock_guard guard(state_->lock);
    downloading = state_->downloading;
  }
  Json file = nullptr;
  {
    std::lock_guard guard(state_->data_mu);
    if (state_->downloaded_file) file = path_utf8(*state_->downloaded_file);
  }
  return Json{{"downloading", downloading},
              {"progress", state_->progress.load()},
              {"downloaded_bytes", state_->downloaded_bytes.load()},
              {"total_bytes", state_->total_bytes.load()},
              {"downloaded_file", file}};
}

bool UpdateManager::wait_until_idle(std::chrono::milliseconds timeout) const {
  std::unique_lock guard(state_->lock);
  return state_->idle.wait_for(guard, timeout, [&] { return !state_->downloading; });
}

Json UpdateManager::verify_and_install() {
  std::optional<fs::path> file;
  std::optional<Json> info;
  {
    std::lock_guard guard(state_->data_mu);
    file = state_->downloaded_file;
    info = state_->update_info;
  }
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return result(false, "安装包未下载完成");
  const std::string expected = info ? string_at(*info, "file_hash") : std::string();
  if (expected.empty()) return result(false, "文件校验失败，请重新下载");
  const std::optional<std::string> actual = sha256_file_hex(*file);
  if (!actual || *actual != expected) return result(false, "文件校验失败，请重新下载");
  try {
    if (platform_ == PlatformKind::windows) {
      launcher_.start_detached(*file, {"/SILENT"});
    } else {
      launcher_.open_detached(file->string());
    }
  } catch (const std::exception& e) {
    return Json{{"success", false}, {"message", std::string("启动安装程序失败: ") + e.what()}};
  }
  return result(true, "安装程序已启动，应用即将关闭");
}

}  // namespace qa
