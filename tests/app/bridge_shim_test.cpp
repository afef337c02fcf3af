// The bridge script's embedded configuration and the answer text of both transports.

#include "app/bridge_shim.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"

namespace qa {
namespace {

// The configuration object the script hands to its function: after the last "})(".
Json embedded_config(const std::string& script) {
  const std::size_t at = script.rfind("})(");
  EXPECT_NE(at, std::string::npos);
  std::string tail = script.substr(at + 3);
  EXPECT_TRUE(tail.ends_with(");\n")) << tail;
  tail.resize(tail.size() - 3);
  const std::optional<Json> config = parse_json(tail);
  EXPECT_TRUE(config) << tail;
  return config.value_or(Json());
}

TEST(BridgeShimTest, EmbedsOperationsAndTokenAsDataOnly) {
  const std::vector<std::string> ops = {
      "get_app_version",
      "</script><script>alert(1)</script>",
      "x'); alert(2); ('",
      "<!-- \xE2\x80\xA8 \xE2\x80\xA9 & 日报",
  };
  const std::string token = "\"'\\\n</SCRIPT>";
  for (const BridgeTransport transport : {BridgeTransport::window, BridgeTransport::browser}) {
    const std::string script = bridge_script(transport, ops, token);
    const std::string lower = ascii_lower(script);
    EXPECT_EQ(lower.find("</script"), std::string::npos);
    EXPECT_EQ(script.find("<!--"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
    EXPECT_EQ(embedded_config(script),
              (Json{{"transport", transport_name(transport)}, {"token", token}, {"ops", ops}}));
  }
  EXPECT_EQ(transport_name(BridgeTransport::window), "window");
  EXPECT_EQ(transport_name(BridgeTransport::browser), "browser");
}

TEST(BridgeShimTest, AnswerTextCarriesResultOrError) {
  EXPECT_EQ(bridge_answer_json(BridgeAnswer{true, Json{{"version", "1.2.1"}}, ""}),
            R"({"ok":true,"result":{"version":"1.2.1"}})");
  EXPECT_EQ(bridge_answer_json(BridgeAnswer{true, nullptr, ""}), R"({"ok":true,"result":null})");
  EXPECT_EQ(bridge_answer_json(BridgeAnswer{false, nullptr, "未知的 API 方法：x"}),
            R"({"ok":false,"error":"未知的 API 方法：x"})");
  // Text that is not UTF-8 still makes an answer the page can parse.
  const std::optional<Json> parsed =
      parse_json(bridge_answer_json(BridgeAnswer{false, nullptr, "bad \xFF byte"}));
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["ok"], false);
}

}  // namespace
}  // namespace qa
