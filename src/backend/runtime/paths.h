#pragma once
// Where the program finds its resources and keeps its user's data. Worked out once
// at start from a description of the run, so every platform's rules can be checked
// on any machine.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backend/platform/platform_kind.h"

namespace qa {

// Marks the project root of a source run and starts the program from it (used for the
// start-at-login command of a source run). Relative to the project root.
inline constexpr const char* SOURCE_ENTRY_SCRIPT = "scripts/run";
// Names another project folder for a source run.
inline constexpr const char* PROJECT_ROOT_VARIABLE = "WEXMOOR_PROJECT_ROOT";

// Local activity files in the log folder are named "activity_*.json".
inline constexpr std::string_view ACTIVITY_FILE_PREFIX = "activity_";
inline constexpr std::string_view ACTIVITY_FILE_SUFFIX = ".json";
inline bool is_activity_file_name(std::string_view name) {
  return name.size() >= ACTIVITY_FILE_PREFIX.size() + ACTIVITY_FILE_SUFFIX.size() &&
         name.starts_with(ACTIVITY_FILE_PREFIX) && name.ends_with(ACTIVITY_FILE_SUFFIX);
}

// Everything the folder rules depend on.
struct RunEnvironment {
  PlatformKind platform = HOST_PLATFORM;
  bool packaged = false;
  std::filesystem::path executable;  // symbolic links already resolved
  std::filesystem::path home;
  // APPDATA as UTF-8 (Windows: else the roaming folder the shell knows); nullopt when unknown
  std::optional<std::string> appdata;
  // Where an installed package keeps its resources; nullopt when it has none.
  std::optional<std::filesystem::path> package_resource_dir;
  // Source run: the tree root, the program's package folder (src/) and the runtime's
  // own source folder (src/backend/runtime); empty in a packaged build.
  std::filesystem::path project_root;
  std::filesystem::path package_dir;
  std::filesystem::path runtime_source_dir;
};

// This process: build settings, environment, the running executable.
RunEnvironment host_run_environment();

struct Paths {
  std::filesystem::path BASE_DIR;         // program folder: "assets", idle buffer
  std::filesystem::path DATA_DIR;         // per-user, writable
  std::filesystem::path LEGACY_DATA_DIR;  // where earlier versions kept identity files
  std::filesystem::path INTEGRATIONS_DIR;
  std::filesystem::path LOG_DIR;
  std::filesystem::path CONFIG_PATH;
  std::filesystem::path USER_CONFIG_FILE;
  std::filesystem::path DEVICE_ID_FILE;
  std::filesystem::path DEVICE_SEED_FILE;
  std::filesystem::path INTEGRATIONS_PATH;
  std::filesystem::path UPDATE_STATE_FILE;
  std::filesystem::path UPDATE_DOWNLOAD_DIR;
  std::filesystem::path IDLE_BUFFER_FILE;  // program folder; data folder when packaged
};

// The folder rules. They look at the file system (which candidate holds "assets" or
// the entry script) but change nothing.
std::filesystem::path app_base_dir(const RunEnvironment& env);
std::filesystem::path app_data_dir(const RunEnvironment& env,
                                   const std::filesystem::path& base_dir);
std::filesystem::path integrations_base_dir(const RunEnvironment& env);
std::filesystem::path legacy_data_dir(const RunEnvironment& env);
// The program folder (worked out afresh) joined with the entry script.
std::filesystem::path source_entry_script_path(const RunEnvironment& env);

Paths compute_paths(const RunEnvironment& env);

}  // namespace qa
