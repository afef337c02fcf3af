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
// to the front, and this copy leaves with status 0 without a word.
bool ensure_single_instance(InstanceMutexApi& api);

// Linux: the data folder's lock, held by the returned object. When another copy holds
// it, that copy is asked to show its window (one console line when it has none) and
// the answer is empty: this copy leaves with status 0.
struct FolderInstance {
  bool leave = false;
  std::unique_ptr<InstanceLock> lock;
};
FolderInstance claim_data_folder(const std::filesystem::path& data_dir);

}  // namespace qa
