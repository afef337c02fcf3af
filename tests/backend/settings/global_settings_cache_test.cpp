#include "backend/settings/global_settings_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qa {
namespace {

struct Script {
  bool logged_in = true;
  Json envelope = Json::object();
  bool throws = false;
  int fetches = 0;
  GlobalSettingsCache::Source source() {
    return {[this] { return logged_in; },
            [this]() -> Json {
              ++fetches;
              if (throws) throw std::runtime_error("boom");
              return envelope;
            }};
  }
};

TEST(GlobalSettingsCache, EmptyUntilFirstSuccessAndReadsNeverFetch) {
  Script s;
  FakeClock clock(TimePoint{std::chrono::seconds(1000)});
  GlobalSettingsCache cache(s.source(), clock);
  EXPECT_EQ(cache.load_global_settings(), Json::object());
  EXPECT_EQ(s.fetches, 0);
  EXPECT_EQ(cache.fetched_at(), std::nullopt);

  s.envelope = {{"success", true}, {"data", {{"interval_sec", 60}}}};
  EXPECT_EQ(cache.load_global_settings(true), Json({{"interval_sec", 60}}));
  EXPECT_EQ(cache.load_global_settings(), Json({{"interval_sec", 60}}));
  EXPECT_EQ(cache.fetched_at(), clock.now());
  EXPECT_EQ(s.fetches, 1);
}

TEST(GlobalSettingsCache, FailedRefreshKeepsTheCache) {
  const Json cached = {{"ark_model", "m"}};
  struct Case {
    const char* name;
    Json envelope;
    bool throws;
  };
  const Case cases[] = {
      {"failed envelope", {{"success", false}, {"message", "x"}}, false},
      {"success as text", {{"success", "true"}, {"data", {{"a", 1}}}}, false},
      {"data not an object", {{"success", true}, {"data", {1, 2}}}, false},
      {"envelope not an object", Json::array(), false},
      {"fetch throws", Json::object(), true},
  };
  for (const auto& c : cases) {
    Script s;
    GlobalSettingsCache cache(s.source());
    s.envelope = {{"success", true}, {"data", cached}};
    cache.load_global_settings(true);
    s.envelope = c.envelope;
    s.throws = c.throws;
    EXPECT_EQ(cache.load_global_settings(true), cached) << c.name;
    EXPECT_EQ(cache.load_global_settings(), cached) << c.name;
  }
}

TEST(GlobalSettingsCache, LoggedOutRefreshGivesEmptyAndKeepsCache) {
  Script s;
  GlobalSettingsCache cache(s.source());
  s.envelope = {{"success", true}, {"data", {{"a", 1}}}};
  cache.load_global_settings(true);
  s.logged_in = false;
  EXPECT_EQ(cache.load_global_settings(true), Json::object());
  EXPECT_EQ(s.fetches, 1);
  EXPECT_EQ(cache.load_global_settings(), Json({{"a", 1}}));
}

TEST(GlobalSettingsCache, SuccessWithoutDataEmptiesTheCache) {
  Script s;
  GlobalSettingsCache cache(s.source());
  s.envelope = {{"success", true}, {"data", {{"a", 1}}}};
  cache.load_global_settings(true);
  s.envelope = {{"success", true}};
  EXPECT_EQ(cache.load_global_settings(true), Json::object());
  EXPECT_EQ(cache.load_global_settings(), Json::object());
}

TEST(GlobalSettingsCache, CopiesAreTheCallersOwn) {
  Script s;
  GlobalSettingsCache cache(s.source());
  s.envelope = {{"success", true}, {"data", {{"a", 1}}}};
  Json copy = cache.load_global_settings(true);
  copy["a"] = 2;
  EXPECT_EQ(cache.load_global_settings()["a"], 1);
}

}  // namespace
}  // namespace qa
