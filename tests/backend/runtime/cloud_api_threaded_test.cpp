#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "backend/runtime/cloud_api.h"
#include "backend/runtime/cloud_fixture.h"

namespace qa {
namespace {

class CloudApiThreadedTest : public test::CloudFixture {};

// Calls from many threads overlap on one session while the shared fields change.
TEST_F(CloudApiThreadedTest, OverlappingCallsAndFieldChanges) {
  auto api = client();
  constexpr int kThreads = 8;
  constexpr int kCalls = 12;
  std::atomic<int> answered{0};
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
      for (int i = 0; i < kCalls; ++i) {
        Json record = Json{{"analysis", "t" + std::to_string(t)}};
        Json reply = (i % 3 == 0)   ? api->get_settings()
                     : (i % 3 == 1) ? api->save_log(record)
                                    : api->check_user("139");
        if (reply.value("success", false)) ++answered;
        (void)api->last_settings_error();
        (void)api->is_logged_in();
      }
    });
  }
  for (auto& c : callers) c.join();
  stop = true;
  writer.join();
  EXPECT_EQ(answered.load(), kThreads * kCalls);
  EXPECT_EQ(requests().size(), static_cast<std::size_t>(kThreads * kCalls));
}

}  // namespace
}  // namespace qa
