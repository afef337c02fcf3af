#pragma once
// A loopback HTTPS stand-in for the cloud service that records every request and
// answers from a script, and a CloudAPI pointed at it on a temp data folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "backend/runtime/cloud_api.h"
#include "common/https_server.h"
#include "core/files.h"
#include "support/temp_dir.h"

namespace qa::test {

inline constexpr const char* TEST_PHONE = "13800000000";
inline constexpr const char* TEST_DEVICE = "dev-1";

class CloudFixture : public ::testing::Test {
 protected:
  CloudFixture() {
    const net::TlsFiles tls = net::ensure_tls_files(std::string(QA_BINARY_DIR) + "/test-tls");
    setenv("WEXMOOR_CA_BUNDLE", tls.ca_cert.c_str(), 1);
    server_ = std::make_unique<net::HttpsServer>(
        tls, [this](const net::Request& r) { return answer(r); });
    base_url_ = "https://127.0.0.1:" + std::to_string(server_->port()) + "/api";
    paths_.DATA_DIR = tmp_.path() / "data";
    paths_.LEGACY_DATA_DIR = tmp_.path() / "legacy";
    paths_.USER_CONFIG_FILE = paths_.DATA_DIR / "user_config.json";
    paths_.DEVICE_ID_FILE = paths_.DATA_DIR / ".device_id";
    paths_.DEVICE_SEED_FILE = paths_.DATA_DIR / ".device_seed";
    std::filesystem::create_directories(paths_.DATA_DIR);
    write_file(paths_.DEVICE_ID_FILE, TEST_DEVICE);
  }

  // A client logged in as phone (nullopt: no session file).
  std::unique_ptr<CloudAPI> client(std::optional<std::string> phone = TEST_PHONE,
                                   MachineFacts machine = {"4d:5e", "host-1", "Linux"},
                                   PlatformKind platform = PlatformKind::other) {
    std::filesystem::remove(paths_.USER_CONFIG_FILE);
    if (phone) write_file(paths_.USER_CONFIG_FILE, Json{{"phone", *phone}}.dump());
    return std::make_unique<CloudAPI>(base_url_, paths_, std::move(machine), platform, timeouts());
  }

  static CloudTimeouts timeouts() {
    const Timeout t{std::chrono::milliseconds(400)};
    return {t, t, t, t, t};
  }

  // Next answers for a path ("/api/..."), in order; afterwards {"success": true}.
  void script(const std::string& path, net::Response response) {
    std::lock_guard lock(mu_);
    scripted_[path].push_back(std::move(response));
  }
  void script_json(const std::string& path, int status, const Json& body) {
    script(path, net::Response::json(status, body.dump()));
  }

  std::vector<net::Request> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  net::Request only_request() {
    auto all = requests();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? net::Request{} : all.front();
  }
  void clear_requests() {
    std::lock_guard lock(mu_);
    requests_.clear();
  }

  std::string base_url_;
  TempDir tmp_;
  Paths paths_;

 private:
  net::Response answer(const net::Request& r) {
    std::lock_guard lock(mu_);
    requests_.push_back(r);
    auto it = scripted_.find(r.path);
    if (it == scripted_.end() || it->second.empty()) {
      return net::Response::json(200, R"({"success": true})");
    }
    net::Response next = std::move(it->second.front());
    it->second.pop_front();
    return next;
  }

  std::mutex mu_;  // guards requests_ and scripted_
  std::vector<net::Request> requests_;
  std::map<std::string, std::deque<net::Response>> scripted_;
  std::unique_ptr<net::HttpsServer> server_;
};

}  // namespace qa::test
