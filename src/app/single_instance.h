#pragma once
// One copy of the program at a time, and the commands that later copies hand to it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/cli.h"
#include "backend/platform/instance_lock.h"
#include "backend/platform/instance_mutex.h"
#include "core/json.h"

namespace qa {

class DesktopWebApi;

inline constexpr const char* SINGLE_INSTANCE_MUTEX =
    "Global\\WexmoorDesktopActivity_SingleInstance";
inline constexpr const char* WAITING_FOR_QUITTING_COPY = "上一个实例正在退出，请稍候…";

// Windows: false when another copy runs; its window has then been restored and brought
// to the front, or its tray asked to open one, and this copy leaves with status 0
// (with one console line when neither was there).
bool ensure_single_instance(InstanceMutexApi& api);

// Windows: restores the top-level window titled with the program's name and brings it
// to the front; false when there is none.
bool bring_window_to_front(InstanceMutexApi& api);

// Linux and Windows: the data folder's lock, held by the returned object. When another
// copy holds it, that copy is asked to show its window (one console line when it has
// none) and the answer is empty: this copy leaves with status 0. A copy on its way out is waited
// for (with one console line), and then this one starts.
struct FolderInstance {
  bool leave = false;
  std::unique_ptr<InstanceLock> lock;
};
FolderInstance claim_data_folder(const std::filesystem::path& data_dir);

// The operations that a command line may hand to the running copy.
bool is_command_operation(const std::string& op);
// The running copy's side: one request line ({"op", "args"}) to one answer line
// ({"ok", "result"} or {"ok": false, "error"}).
std::string answer_command(const DesktopWebApi& api, const std::string& request);
// The command line's side: calls through the running copy of data_dir. Throws
// CommandCopyGone when that copy is on its way out or no longer answers.
struct CommandCopyGone : std::runtime_error {
  bool quitting;
  CommandCopyGone(const std::string& why, bool quitting_copy)
      : std::runtime_error(why), quitting(quitting_copy) {}
};
ApiCall running_copy_call(const std::filesystem::path& data_dir);
// In this process, on the API of a program that is not running.
ApiCall local_call(const DesktopWebApi& api);

}  // namespace qa
