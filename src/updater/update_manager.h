#pragma once
// Self-update: the skipped version, the installer download on a background thread
// while the front end polls progress, and the SHA-256 check before the installer is
// started. One instance per process, handed to the web API.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backend/platform/launcher.h"
#include "backend/platform/platform_kind.h"
#include "core/json.h"
#include "core/owned_threads.h"

namespace qa {

struct UpdatePaths {
  std::filesystem::path state_file;    // update_state.json
  std::filesystem::path download_dir;  // updates
};

class UpdateManager {
 public:
  UpdateManager(UpdatePaths paths, ProcessLauncher& launcher, PlatformKind platform = HOST_PLATFORM,
                std::chrono::milliseconds download_timeout = std::chrono::seconds(300));
  // Asks a running download to stop and waits for its thread.
  ~UpdateManager();
  UpdateManager(const UpdateManager&) = delete;
  UpdateManager& operator=(const UpdateManager&) = delete;

  // The skip state file's object; empty when missing, unreadable or not an object.
  Json load_skip_state() const;
  // Throws std::runtime_error when the file cannot be written.
  void save_skip_version(const std::string& version) const;
  bool is_version_skipped(const std::string& version) const;
  std::filesystem::path ensure_download_dir() const;

  void set_update_info(Json info);
  std::optional<Json> get_update_info() const;

  // {success, message}; the download runs on the "ota-download" thread.
  Json start_download(const Json& update_info);
  // {downloading, progress, downloaded_bytes, total_bytes, downloaded_file}.
  Json get_progress() const;
  // {success, message}; starts the installer only when its digest matches.
  Json verify_and_install();

  // Waits until no download runs; false on time-out. For tests and orderly exits.
  bool wait_until_idle(std::chrono::milliseconds timeout) const;

  // The name the installer of version is saved under on this platform; nullopt when
  // the version is not safe inside a file name.
  std::optional<std::string> installer_file_name(const std::string& version) const;

 private:
  struct State;
  static void run_download(State& state, Json update_info, std::optional<std::string> target_name);

  UpdatePaths paths_;
  ProcessLauncher& launcher_;
  PlatformKind platform_;
  std::chrono::milliseconds download_timeout_;
  std::unique_ptr<State> state_;
  // The "ota-download" thread; an ended one is joined when the next starts.
  OwnedThreads download_;
};

}  // namespace qa
