#pragma once
// The cloud protocol over one SQLite file: account and device binding, activity
// records, settings, updates, reports, idle time and summaries.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cloud_standin/routes.h"

namespace qa::cloud {

class CloudService {
 public:
  // Creates the schema in a fresh file. base_url gives https://127.0.0.1:PORT/api once
  // the server listens (download addresses are built from it).
  CloudService(const std::string& db_path, std::function<std::string()> base_url);

  // Users, devices, global settings and update offers, written over what the file
  // already holds (see seed.example.json):
  //   "users": [{"phone", "name", "position", "department"?, "global_settings"?}]
  //   "devices": [{"phone", "device_id", "device_name"?, "device_type"?, "mac_address"?,
  //                "hostname"?}]
  //   "global_settings": {...} for every user without own ones
  //   "update": one offer or a list, one per platform: {"platform", "version",
  //             "update_type"?, "file" (relative to seed_dir) or "content", "file_name"?,
  //             further members published as they are}
  // Throws std::runtime_error on a malformed seed and then changes nothing.
  void apply_seed(const Json& seed, const std::filesystem::path& seed_dir);

  net::Response handle(const net::Request& request);

 private:
  std::mutex mu_;  // one call at a time on the connection
  SqliteDb db_;
  std::function<std::string()> base_url_;
  std::vector<Route> routes_;
};

}  // namespace qa::cloud
