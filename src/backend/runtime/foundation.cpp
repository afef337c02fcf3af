#include "backend/runtime/foundation.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "backend/runtime/constants.h"
#include "core/files.h"
#include "core/json.h"

namespace qa {

Foundation start_foundation(const RunEnvironment& env, const MachineFacts& machine,
                            std::string cloud_api_base) {
  Foundation f;
  f.env = env;
  f.paths = compute_paths(env);
  std::error_code ec;
  std::filesystem::create_directories(f.paths.DATA_DIR, ec);
  std::error_code dir_ec;
  if (ec || !std::filesystem::is_directory(f.paths.DATA_DIR, dir_ec)) {
    throw std::runtime_error("无法创建数据目录 " + f.paths.DATA_DIR.string() + ": " +
                             (ec ? ec.message() : std::string("不是目录")));
  }
  init_cloud_paths(f.paths);
  // Older than any write in progress of another copy of the program.
  const auto stale = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
  for (const auto& folder : {f.paths.DATA_DIR, f.paths.IDLE_BUFFER_FILE.parent_path()})
    remove_stale_temp_files(folder, stale);
  for (const auto& file :
       {f.paths.USER_CONFIG_FILE, f.paths.UPDATE_STATE_FILE, f.paths.IDLE_BUFFER_FILE}) {
    if (auto problem = read_json_file(file).problem) f.problems.push_back(std::move(*problem));
  }
  f.cloud_api =
      std::make_unique<CloudAPI>(std::move(cloud_api_base), f.paths, machine, env.platform);
  return f;
}

Foundation start_foundation() {
  return start_foundation(host_run_environment(), host_machine_facts(), CLOUD_API_BASE());
}

}  // namespace qa
