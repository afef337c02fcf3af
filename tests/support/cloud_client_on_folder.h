#pragma once
// A cloud client on a data folder of its own, logged in as phone with a fixed device
// identifier: for tests that play several machines against one cloud.

#include <filesystem>
#include <memory>
#include <string>

#include "backend/runtime/cloud_api.h"
#include "core/files.h"
#include "core/json.h"

namespace qa::test {

// The client's files in data_dir, with the legacy folder beside it.
inline Paths client_paths(const std::filesystem::path& data_dir,
                          const std::filesystem::path& legacy_dir) {
  Paths p;
  p.DATA_DIR = data_dir;
  p.LEGACY_DATA_DIR = legacy_dir;
  p.USER_CONFIG_FILE = p.DATA_DIR / "user_config.json";
  p.DEVICE_ID_FILE = p.DATA_DIR / ".device_id";
  p.DEVICE_SEED_FILE = p.DATA_DIR / ".device_seed";
  return p;
}

inline std::unique_ptr<CloudAPI> cloud_client_on_folder(const std::string& base_url,
                                                        const std::filesystem::path& folder,
                                                        const std::string& phone,
                                                        const std::string& device_id,
                                                        MachineFacts machine) {
  const Paths p = client_paths(folder, folder.string() + "-legacy");
  std::filesystem::create_directories(p.DATA_DIR);
  write_file(p.DEVICE_ID_FILE, device_id);
  write_file(p.USER_CONFIG_FILE, Json{{"phone", phone}}.dump());
  return std::make_unique<CloudAPI>(base_url, p, std::move(machine), PlatformKind::other);
}

}  // namespace qa::test
