#include "models/logs/json_view.h"

#include <gtest/gtest.h>

#include "core/crypto.h"

namespace qa {
namespace {

std::string repeat(const std::string& unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(JsonView, CutsLongStringsByCodePoints) {
  const std::string exact = repeat("字", 2048);
  EXPECT_EQ(compact_json_for_view(exact), exact);
  EXPECT_EQ(compact_json_for_view(exact + "尾"), exact + "<已折叠 1 个字符>");
  const std::string no_marker = "data:image/png," + repeat("A", 3000);
  EXPECT_EQ(compact_json_for_view(no_marker), no_marker.substr(0, 2048) + "<已折叠 " +
                                                  std::to_string(no_marker.size() - 2048) +
                                                  " 个字符>");
}

TEST(JsonView, FoldsImageDataUrlsWithDigest) {
  const std::string head = "data:image/png";
  const std::string payload = repeat("QUJD", 750) + "é";  // non-ASCII stays out of the digest
  const Json folded = compact_json_for_view(head + ";base64," + payload);
  EXPECT_EQ(folded, head + ";base64,<已折叠 3001 个 base64 字符，sha256前16位=" +
                        sha256_hex(repeat("QUJD", 750)).substr(0, 16) +
                        "；完整内容见本地日志 JSON 文件>");
}

TEST(JsonView, KeepsStructureAndOtherValues) {
  const std::string long_text = repeat("x", 2050);
  Json in = Json::parse(R"({"z":1,"a":[true,null,1.5,"short"],"m":{"k":"v"}})");
  in["a"].push_back(long_text);
  in["m"]["long"] = long_text;
  const Json out = compact_json_for_view(in);
  EXPECT_EQ(out.begin().key(), "z");
  EXPECT_EQ(out["a"][0], true);
  EXPECT_TRUE(out["a"][1].is_null());
  EXPECT_EQ(out["a"][2], 1.5);
  EXPECT_EQ(out["a"][3], "short");
  EXPECT_EQ(out["a"][4], long_text.substr(0, 2048) + "<已折叠 2 个字符>");
  EXPECT_EQ(out["m"]["long"], out["a"][4]);
  EXPECT_EQ(compact_json_for_view(Json::array()), Json::array());
}

}  // namespace
}  // namespace qa
