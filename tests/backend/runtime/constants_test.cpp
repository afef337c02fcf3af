#include "backend/runtime/constants.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/text.h"

namespace qa {
namespace {

TEST(Endpoints, OverrideMustBeHttps) {
  struct Case {
    std::optional<std::string> env;
    std::string expected;
    bool refused;
  };
  const std::string build = "https://build.example/api";
  const Case cases[] = {
      {std::nullopt, build, false},
      {"", build, false},
      {"https://127.0.0.1:8443/api", "https://127.0.0.1:8443/api", false},
      {"HTTPS://Host.example/api", "HTTPS://Host.example/api", false},
      {"http://plain.example/api", build, true},
      {"ftp://x/api", build, true},
      {"https://", build, true},
  };
  for (const Case& c : cases) {
    std::ostringstream console;
    EXPECT_EQ(resolve_https_endpoint("WEXMOOR_CLOUD_API_BASE", c.env, build, console), c.expected);
    EXPECT_EQ(!console.str().empty(), c.refused) << c.env.value_or("<unset>");
    if (c.refused) {
      EXPECT_NE(console.str().find("WEXMOOR_CLOUD_API_BASE"), std::string::npos);
      EXPECT_EQ(console.str().back(), '\n');
    }
  }
}

TEST(Endpoints, ResolvedAddressesAreHttps) {
  EXPECT_EQ(CLOUD_API_BASE().rfind("https://", 0), 0u);
  EXPECT_EQ(ARK_ENDPOINT().rfind("https://", 0), 0u);
}

TEST(Constants, ModelsAndNames) {
  EXPECT_EQ(ARK_MODELS[1], DEFAULT_ARK_MODEL);
  EXPECT_EQ(WIN_RUN_KEY, R"(Software\Microsoft\Windows\CurrentVersion\Run)");
  EXPECT_LT(utf8_length(PROMPT), ANALYSIS_PROMPT_MAX_LEN);
}

}  // namespace
}  // namespace qa
