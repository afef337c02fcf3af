// Where the server's settings come from, and what it refuses.

#include <gtest/gtest.h>

#include "server/config.h"

namespace qa::test {
namespace {

using server::load_config;

TEST(ServerConfig, TheCommandLineWinsOverTheEnvironmentWhichWinsOverTheFile) {
  Json file = {
      {"port", 8443}, {"registration", "closed"}, {"retention_days", 30}, {"db", "/var/lib/a.db"}};
  auto c =
      load_config(file, {{"port", "9000"}, {"registration", "allow_list"}}, {{"port", "9100"}});
  EXPECT_EQ(c.http.port, 9100);
  EXPECT_EQ(c.policy.registration, server::Registration::allow_list);
  EXPECT_EQ(c.policy.retention_days, 30);
  EXPECT_EQ(c.db, "/var/lib/a.db");
  EXPECT_EQ(load_config(Json(), {}, {}).http.host, "127.0.0.1");
}

TEST(ServerConfig, RefusesUnknownKeysAndBadValuesByName) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"colour", "red"}}, "colour"},
      {{{"port", 70000}}, "port"},
      {{{"port", "eighty"}}, "port"},
      {{{"registration", "sometimes"}}, "registration"},
      {{{"device_binding", true}}, "device_binding"},
      {{{"metrics_public", "perhaps"}}, "metrics_public"},
      {{{"test_hooks", true}, {"host", "0.0.0.0"}}, "test_hooks"},
      {Json::array(), "JSON object"},
  };
  for (const auto& [file, named] : cases) {
    try {
      load_config(file, {}, {});
      ADD_FAILURE() << file.dump() << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qa::test
