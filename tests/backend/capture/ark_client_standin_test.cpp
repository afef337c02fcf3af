// The Ark client against the Ark stand-in program.
#include <gtest/gtest.h>

#include "backend/capture/ark_client.h"
#include "backend/capture/captured_monitor_image.h"
#include "backend/capture/png.h"
#include "backend/platform/fake/fake_screen.h"
#include "support/scripted_server.h"
#include "support/standin_process.h"
#include "support/time_scale.h"

namespace qa {
namespace {

class ArkClientStandin : public ::testing::Test {
 protected:
  // fault: sent as the stand-in's per-request fault header, "" for none.
  ArkClient client(std::string fault = "", std::string stored_key = "") {
    ArkClientConfig config;
    config.endpoint = standins_.ark_endpoint();
    config.stored_api_key = [stored_key] { return stored_key; };
    config.timeout = test::scaled(std::chrono::seconds(10));
    config.post = [fault](const std::string& url, const std::string& body,
                          std::vector<std::string> headers, Timeout timeout) {
      if (!fault.empty()) headers.push_back("X-Standin-Fault: " + fault);
      return http_post_once(url, body, headers, timeout);
    };
    return ArkClient(config);
  }
  std::vector<std::string> two_images() const {
    return {png_to_data_url(encode_png(fake_solid_image(8, 6, 1, 2, 3))),
            png_to_data_url(encode_png(fake_solid_image(4, 4, 9, 9, 9)))};
  }

  test::Standins standins_;
  test::ScopedEnv trust_{"WEXMOOR_CA_BUNDLE", standins_.ca_file()};
};

TEST_F(ArkClientStandin, AnalysesImagesAndText) {
  const auto r = client().call_ark_analyze(two_images(), "在做什么", "doubao-seed-2-0-mini-260215",
                                           {}, standins_.ark_api_key());
  EXPECT_EQ(r.http_status, 200) << r.error.value_or("");
  EXPECT_EQ(r.error, std::nullopt);
  ASSERT_TRUE(r.response.has_value());
  EXPECT_FALSE(extract_analysis_text(*r.response).empty());

  const auto text = client("", standins_.ark_api_key())
                        .call_ark_analyze_text("总结", "doubao-seed-2-0-pro-260215", "  ");
  EXPECT_EQ(text.http_status, 200) << text.error.value_or("");
  ASSERT_TRUE(text.response.has_value());
  EXPECT_FALSE(extract_analysis_text(*text.response).empty());
}

TEST_F(ArkClientStandin, WrongKeyAndFaults) {
  const auto wrong = client().call_ark_analyze(two_images(), "p", "doubao-seed-2-0-lite-260215", {},
                                               "not-the-key");
  EXPECT_EQ(wrong.http_status, 401);
  EXPECT_TRUE(wrong.response.has_value());
  EXPECT_EQ(wrong.error, "the API key is missing or invalid");

  struct Case {
    const char* fault;
    long status;
    bool has_response;
    std::optional<std::string> error;  // nullopt: only checked to be set
  };
  const Case cases[] = {
      {"429", 429, true, std::nullopt},
      {"502", 502, false, std::nullopt},
      {"non-json", 200, false, "响应非 JSON 或解析失败"},
      {"reasoning-only", 200, true, "响应中未解析到文本，请检查 raw_response"},
      {"empty", 200, false, "响应非 JSON 或解析失败"},
  };
  for (const auto& c : cases) {
    const auto r = client(c.fault).call_ark_analyze(
        two_images(), "p", "doubao-seed-2-0-lite-260215", {}, standins_.ark_api_key());
    EXPECT_EQ(r.http_status, c.status) << c.fault;
    EXPECT_EQ(r.response.has_value(), c.has_response) << c.fault;
    ASSERT_TRUE(r.error.has_value()) << c.fault;
    if (c.error) {
      EXPECT_EQ(*r.error, *c.error) << c.fault;
    }
  }
}

}  // namespace
}  // namespace qa
