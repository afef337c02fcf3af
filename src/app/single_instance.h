#pragma once
// One copy of the program at a time.

#include <filesystem>
#include <memory>

#include "backend/platform/instance_lock.h"
#include "backend/platform/instance_mutex.h"

namespace qa {

inline constexpr const char* SINGLE_INSTANCE_MUTEX =
    "Global\\WexmoorDesktopActivity_SingleInstance";

// Windows: false when another copy runs; its window has then been restored and brought
// to the front, or its tray asked to open one, and this copy leaves with status 0
// (with one console line when neither was there).
bool ensure_single_instance(InstanceMutexApi& api);

// Windows: restores the top-level window titled with the program's name and brings it
// to the front; false when there is none.
bool bring_window_to_front(InstanceMutexApi& api);

// Linux: the data folder's lock, held by the returned object. When another copy holds
// it, that copy is asked to show its window (one console line when it has none) and
// the answer is empty: this copy leaves with status 0.
struct FolderInstance {
  bool leave = false;
  std::unique_ptr<InstanceLock> lock;
};
FolderInstance claim_data_folder(const std::filesystem::path& data_dir);

}  // namespace qa
