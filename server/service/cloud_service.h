#pragma once
// The cloud protocol over the storage: account and device binding, activity records,
// settings, updates, reports, idle time and summaries. It knows nothing of HTTP; it
// keeps no state of its own, so several processes can serve one database.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "server/service/rate_limiter.h"
#include "server/service/routes.h"

namespace qa::server {

struct CallRequest {
  std::string method;
  std::string path;                                        // below /api, e.g. "/save_log.php"
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::string body;
  std::string peer;  // the client's address
};

struct CallReply {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::string route;  // the path of the call answered, "" when none matched (for metrics)
  std::string error;  // why the call failed inside, for the log; never sent
};

class CloudService {
 public:
  // base_url is the public address that ends in /api (download addresses). Calls
  // beyond a limiter's rate, by the peer's address or by the device named, get 429.
  CloudService(Database& db, Policy policy, std::string base_url, RateLimiter& per_address,
               RateLimiter& per_device);

  // Users, devices, global settings and update offers, written over what the database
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

  CallReply handle(const CallRequest& request);

  const Policy& policy() const { return policy_; }

 private:
  Database& db_;
  Policy policy_;
  std::string base_url_;
  RateLimiter& per_address_;
  RateLimiter& per_device_;
  std::vector<Route> routes_;
};

// {"success": false, "message": ...} as a reply.
CallReply failure_reply(int status, const std::string& message);

}  // namespace qa::server
