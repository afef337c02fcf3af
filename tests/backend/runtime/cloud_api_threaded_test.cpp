#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "backend/runtime/cloud_api.h"
#include "support/cloud_fixture.h"

namespace qa {
namespace {

class CloudApiThreadedTest : public test::CloudFixture {};

// Calls from many threads overlap on one session while the shared fields change.
TEST_F(CloudApiThreadedTest, OverlappingCallsAndFieldChanges) {
  auto api = client();
  constexpr int kThreads = 8;
  constexpr int kCalls = 12;
  std::atomic<int> answered{0};
  std::mutex failures_mu;
  std::vector<std::string> failures;  // what the lost calls said, for the failure message
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      api->set_device_id("dev-" + std::to_string(i % 3));
      api->set_user_phone(i % 2 ? std::optional<std::string>(test::TEST_PHONE) : "13900000000");
      api->set_last_settings_error(i % 2 ? std::optional<std::string>("need_rebind")
                                         : std::nullopt);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      const std::string caller = std::to_string(t);
      for (int i = 0; i < kCalls; ++i) {
        Json record = Json{{"analysis", "t" + caller}};
        Json reply = (i % 3 == 0)   ? api->get_settings()
                     : (i % 3 == 1) ? api->save_log(record)
                                    : api->check_user("139");
        if (reply.value("success", false)) {
          ++answered;
        } else {
          std::lock_guard lock(failures_mu);
          failures.push_back(reply.dump());
        }
        (void)api->last_settings_error();
        (void)api->is_logged_in();
      }
    });
  }
  for (auto& c : callers) c.join();
  stop = true;
  writer.join();
  EXPECT_EQ(answered.load(), kThreads * kCalls) << testing::PrintToString(failures);
  EXPECT_EQ(requests().size(), static_cast<std::size_t>(kThreads * kCalls));
}

// Two settings fetches may recover the device at the same moment: both must adopt it,
// and the device-id file must end up whole.
TEST_F(CloudApiThreadedTest, OverlappingRecoveriesAllSucceed) {
  auto api = client();
  server_.set_default(
      test::Response::json(200, R"({"success": true, "device": {"device_id": "dev-recovered"}})"));
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::atomic<int> recovered{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (api->try_recover_device_id()) ++recovered;
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(recovered.load(), kThreads * kRounds);
  EXPECT_EQ(api->device_id(), "dev-recovered");
  EXPECT_EQ(read_file(paths_.DEVICE_ID_FILE), "dev-recovered");
}

}  // namespace
}  // namespace qa
