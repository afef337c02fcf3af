#include "backend/runtime/foundation.h"

#include <stdexcept>
#include <system_error>

#include "backend/runtime/constants.h"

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
  f.cloud_api =
      std::make_unique<CloudAPI>(std::move(cloud_api_base), f.paths, machine, env.platform);
  return f;
}

Foundation start_foundation() {
  return start_foundation(host_run_environment(), host_machine_facts(), CLOUD_API_BASE());
}

}  // namespace qa
