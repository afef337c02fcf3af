#include "backend/runtime/paths.h"

#include <system_error>

#include "backend/runtime/host_facts.h"
#include "build_config.h"
#include "core/environment.h"
#include "core/path_text.h"

namespace qa {

namespace fs = std::filesystem;

namespace {

constexpr const char* DATA_FOLDER_NAME = "WexmoorActivity";
constexpr const char* LEGACY_FOLDER_NAME = ".wex_moor_activity";

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool holds_assets(const fs::path& dir) { return is_dir(dir / "assets"); }

bool holds_entry_script(const fs::path& dir) {
  std::error_code ec;
  return fs::exists(dir / SOURCE_ENTRY_SCRIPT, ec);
}

fs::path mac_support_dir(const RunEnvironment& env) {
  return env.home / "Library" / "Application Support" / DATA_FOLDER_NAME;
}

}  // namespace

fs::path app_base_dir(const RunEnvironment& env) {
  if (!env.packaged) {
    for (const fs::path& dir : {env.project_root, env.package_dir, env.runtime_source_dir}) {
      if (holds_assets(dir) || holds_entry_script(dir)) return dir;
    }
    return env.package_dir;
  }
  if (env.package_resource_dir && holds_assets(*env.package_resource_dir)) {
    return *env.package_resource_dir;
  }
  fs::path exe_dir = env.executable.parent_path();
  if (env.platform == PlatformKind::macos && !holds_assets(exe_dir)) return mac_support_dir(env);
  return exe_dir;
}

fs::path app_data_dir(const RunEnvironment& env, const fs::path& base_dir) {
  if (!env.packaged) return base_dir;
  switch (env.platform) {
    case PlatformKind::macos:
      return mac_support_dir(env);
    case PlatformKind::windows:
      if (env.appdata && !env.appdata->empty()) return utf8_path(*env.appdata) / DATA_FOLDER_NAME;
      return env.home / "AppData" / "Roaming" / DATA_FOLDER_NAME;
    case PlatformKind::other:
      break;
  }
  return env.home / LEGACY_FOLDER_NAME;
}

fs::path integrations_base_dir(const RunEnvironment& env) {
  if (!env.packaged) return env.project_root;
  if (env.platform == PlatformKind::macos) return mac_support_dir(env);
  return env.executable.parent_path();
}

fs::path legacy_data_dir(const RunEnvironment& env) { return env.home / LEGACY_FOLDER_NAME; }

fs::path source_entry_script_path(const RunEnvironment& env) {
  return app_base_dir(env) / SOURCE_ENTRY_SCRIPT;
}

Paths compute_paths(const RunEnvironment& env) {
  Paths p;
  p.BASE_DIR = app_base_dir(env);
  p.DATA_DIR = app_data_dir(env, p.BASE_DIR);
  p.LEGACY_DATA_DIR = legacy_data_dir(env);
  p.INTEGRATIONS_DIR = integrations_base_dir(env);
  p.LOG_DIR = p.DATA_DIR / "log";
  p.CONFIG_PATH = p.DATA_DIR / "config.json";
  p.USER_CONFIG_FILE = p.DATA_DIR / "user_config.json";
  p.DEVICE_ID_FILE = p.DATA_DIR / ".device_id";
  p.DEVICE_SEED_FILE = p.DATA_DIR / ".device_seed";
  p.INTEGRATIONS_PATH = p.INTEGRATIONS_DIR / "integrations.json";
  p.UPDATE_STATE_FILE = p.DATA_DIR / "update_state.json";
  p.UPDATE_DOWNLOAD_DIR = p.DATA_DIR / "updates";
  // An installed program folder is read-only and shared by every user of the machine:
  // there the idle buffer, which is written, goes with the user's own data.
  p.IDLE_BUFFER_FILE = (env.packaged ? p.DATA_DIR : p.BASE_DIR) / "idle_buffer.json";
  return p;
}

RunEnvironment host_run_environment() {
  RunEnvironment env;
  env.platform = HOST_PLATFORM;
  env.packaged = QA_BUILD_PACKAGED != 0;
  env.executable = current_executable_path();
  env.home = home_folder();
  env.appdata = appdata_folder();
  if (env.packaged) {
    // Found from where the program lies, so that the installed package can move.
    env.package_resource_dir =
        (env.executable.parent_path() / QA_BUILD_DATADIR_FROM_BIN).lexically_normal();
  } else {
    env.project_root = fs::path(QA_BUILD_SOURCE_DIR);
    // A source run elsewhere than the tree it was built from: its own data, settings
    // and front end, for tests and for trying the program without touching the tree.
    if (auto root = environment_text(PROJECT_ROOT_VARIABLE); root && !root->empty()) {
      env.project_root = utf8_path(*root);
    }
    env.package_dir = env.project_root / "src";
    env.runtime_source_dir = env.package_dir / "backend" / "runtime";
  }
  return env;
}

}  // namespace qa
