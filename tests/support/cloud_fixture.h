#pragma once
// A CloudAPI on a temp data folder, pointed at a scripted loopback stand-in for the
// cloud service.

#include <gtest/gtest.h>

#include <memory>

#include "backend/runtime/cloud_api.h"
#include "core/files.h"
#include "support/cloud_client_on_folder.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/time_scale.h"

namespace qa::test {

inline constexpr const char* TEST_PHONE = "13800000000";
inline constexpr const char* TEST_DEVICE = "dev-1";

class CloudFixture : public ::testing::Test {
 protected:
  CloudFixture()
      : base_url_(server_.url("/api")),
        paths_(client_paths(tmp_.path() / "data", tmp_.path() / "legacy")) {
    std::filesystem::create_directories(paths_.DATA_DIR);
    write_file(paths_.DEVICE_ID_FILE, TEST_DEVICE);
  }

  // A client logged in as phone (nullopt: no session file).
  std::unique_ptr<CloudAPI> client(std::optional<std::string> phone = TEST_PHONE,
                                   MachineFacts machine = {"4d:5e", "host-1", "Linux"},
                                   PlatformKind platform = PlatformKind::other) {
    std::filesystem::remove(paths_.USER_CONFIG_FILE);
    if (phone) write_file(paths_.USER_CONFIG_FILE, Json{{"phone", *phone}}.dump());
    return std::make_unique<CloudAPI>(base_url_, paths_, std::move(machine), platform, timeouts_);
  }

  // Every call's whole-call limit: one that the test expects the loopback server to meet.
  static CloudTimeouts timeouts(Timeout t = scaled(std::chrono::seconds(5))) {
    return {t, t, t, t, t};
  }
  // For a test whose server leaves calls unanswered: they end at this limit, and the
  // answered calls of the same test have to be no slower.
  static CloudTimeouts hang_timeouts() { return timeouts(scaled(std::chrono::milliseconds(400))); }

  // Next answers for a path ("/api/..."), in order; afterwards {"success":true}.
  void script(const std::string& path, Response response) {
    server_.push(path, std::move(response));
  }
  void script_json(const std::string& path, int status, const Json& body) {
    script(path, Response::json(status, body.dump()));
  }
  std::vector<Request> requests() { return server_.requests(); }
  void clear_requests() { server_.clear_requests(); }
  Request only_request() {
    auto all = requests();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Request{} : all.front();
  }

  TrustTestCa trust_;
  ScriptedServer server_;
  std::string base_url_;
  TempDir tmp_;
  Paths paths_;
  CloudTimeouts timeouts_ = timeouts();  // of the clients client() makes
};

}  // namespace qa::test
