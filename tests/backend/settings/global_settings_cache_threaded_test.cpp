#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "backend/settings/global_settings_cache.h"

namespace qa {
namespace {

// Refreshes on some threads while others read: every read sees one whole object.
TEST(GlobalSettingsCacheThreaded, ReadsSeeWholeObjects) {
  std::atomic<int> counter{0};
  GlobalSettingsCache cache(
      {[] { return true; },
       [&counter] {
         int n = ++counter;
         return Json{{"success", true}, {"data", {{"a", n}, {"b", n}, {"c", std::to_string(n)}}}};
       }});
  std::vector<std::thread> threads;
  std::atomic<bool> torn{false};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t, &torn] {
      for (int i = 0; i < 300; ++i) {
        Json j = cache.load_global_settings(t % 2 == 0);
        if (j.empty()) continue;
        if (j["a"] != j["b"] || j["c"] != std::to_string(j["a"].get<int>())) torn = true;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace qa
