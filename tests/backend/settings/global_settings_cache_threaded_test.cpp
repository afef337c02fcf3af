#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "backend/settings/global_settings_cache.h"
#include "support/cloud_fixture.h"

namespace qa {
namespace {

class GlobalSettingsCacheThreaded : public test::CloudFixture {};

// Refreshes on some threads while others read: every read sees one whole object.
TEST_F(GlobalSettingsCacheThreaded, ReadsSeeWholeObjects) {
  std::atomic<int> counter{0};
  server_.set_handler([&counter](const test::Request&) {
    int n = ++counter;
    return test::Response::json(
        200,
        Json{{"success", true}, {"data", {{"a", n}, {"b", n}, {"c", std::to_string(n)}}}}.dump());
  });
  auto cloud = client();
  GlobalSettingsCache cache(*cloud);
  std::vector<std::thread> threads;
  std::atomic<bool> torn{false};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t, &torn] {
      for (int i = 0; i < 100; ++i) {
        Json j = cache.load_global_settings(t % 2 == 0);
        if (j.empty()) continue;
        if (j["a"] != j["b"] || j["c"] != std::to_string(j["a"].get<int>())) torn = true;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(torn);
  EXPECT_GT(counter.load(), 0);
}

}  // namespace
}  // namespace qa
