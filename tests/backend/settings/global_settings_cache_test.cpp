#include "backend/settings/global_settings_cache.h"

#include <gtest/gtest.h>

#include "support/cloud_fixture.h"

namespace qa {
namespace {

constexpr const char* kSettingsPath = "/api/get_global_settings.php";

class GlobalSettingsCacheTest : public test::CloudFixture {
 protected:
  // The service's answer to the next settings fetch.
  void answer(const Json& envelope) { script_json(kSettingsPath, 200, envelope); }
  std::size_t fetches() { return requests().size(); }
};

TEST_F(GlobalSettingsCacheTest, EmptyUntilFirstSuccessAndReadsNeverFetch) {
  auto cloud = client();
  FakeClock clock(TimePoint{std::chrono::seconds(1000)});
  GlobalSettingsCache cache(*cloud, clock);
  EXPECT_EQ(cache.load_global_settings(), Json::object());
  EXPECT_EQ(fetches(), 0u);
  EXPECT_EQ(cache.fetched_at(), std::nullopt);

  answer({{"success", true}, {"data", {{"interval_sec", 60}}}});
  EXPECT_EQ(cache.load_global_settings(true), Json({{"interval_sec", 60}}));
  EXPECT_EQ(cache.load_global_settings(), Json({{"interval_sec", 60}}));
  EXPECT_EQ(cache.fetched_at(), clock.now());
  EXPECT_EQ(fetches(), 1u);
}

TEST_F(GlobalSettingsCacheTest, FailedRefreshKeepsTheCache) {
  const Json cached = {{"ark_model", "m"}};
  struct Case {
    const char* name;
    Json envelope;
  };
  const Case cases[] = {
      {"failed envelope", {{"success", false}, {"message", "x"}}},
      {"success as text", {{"success", "true"}, {"data", {{"a", 1}}}}},
      {"data not an object", {{"success", true}, {"data", {1, 2}}}},
      {"envelope not an object", Json::array()},
  };
  auto cloud = client();
  for (const auto& c : cases) {
    GlobalSettingsCache cache(*cloud);
    answer({{"success", true}, {"data", cached}});
    cache.load_global_settings(true);
    answer(c.envelope);
    EXPECT_EQ(cache.load_global_settings(true), cached) << c.name;
    EXPECT_EQ(cache.load_global_settings(), cached) << c.name;
  }
}

TEST_F(GlobalSettingsCacheTest, LoggedOutRefreshGivesEmptyAndKeepsCache) {
  auto cloud = client();
  GlobalSettingsCache cache(*cloud);
  answer({{"success", true}, {"data", {{"a", 1}}}});
  cache.load_global_settings(true);
  cloud->set_user_phone(std::nullopt);
  EXPECT_EQ(cache.load_global_settings(true), Json::object());
  EXPECT_EQ(fetches(), 1u);
  EXPECT_EQ(cache.load_global_settings(), Json({{"a", 1}}));
}

TEST_F(GlobalSettingsCacheTest, SuccessWithoutDataEmptiesTheCache) {
  auto cloud = client();
  GlobalSettingsCache cache(*cloud);
  answer({{"success", true}, {"data", {{"a", 1}}}});
  cache.load_global_settings(true);
  answer({{"success", true}});
  EXPECT_EQ(cache.load_global_settings(true), Json::object());
  EXPECT_EQ(cache.load_global_settings(), Json::object());
}

TEST_F(GlobalSettingsCacheTest, CopiesAreTheCallersOwn) {
  auto cloud = client();
  GlobalSettingsCache cache(*cloud);
  answer({{"success", true}, {"data", {{"a", 1}}}});
  Json copy = cache.load_global_settings(true);
  copy["a"] = 2;
  EXPECT_EQ(cache.load_global_settings()["a"], 1);
}

}  // namespace
}  // namespace qa
