#include "core/json.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(WholeNumber, ConvertsAsTheRuleSays) {
  struct Case {
    const char* json;
    std::optional<long long> want;
  } cases[] = {
      {"12", 12},
      {"-3", -3},
      {"12.9", 12},
      {"-12.9", -12},
      {"true", 1},
      {"false", 0},
      {"\"42\"", 42},
      {"\" 42 \"", 42},
      {"\"-7\"", -7},
      {"\"4.5\"", {}},
      {"\"\"", {}},
      {"\"abc\"", {}},
      {"null", {}},
      {"[1]", {}},
      {"{}", {}},
      {"1e300", 9223372036854775807LL},
      {"\"99999999999999999999999\"", 9223372036854775807LL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole_number(Json::parse(c.json)), c.want) << c.json;
  }
}

TEST(Truthy, FollowsJsonTruth) {
  for (const char* yes : {"true", "1", "-0.5", "\"x\"", "[0]", "{\"a\":null}"})
    EXPECT_TRUE(truthy(Json::parse(yes))) << yes;
  for (const char* no : {"false", "0", "0.0", "\"\"", "[]", "{}", "null"})
    EXPECT_FALSE(truthy(Json::parse(no))) << no;
  Json obj = {{"a", 1}, {"b", 0}};
  EXPECT_TRUE(truthy_at(obj, "a"));
  EXPECT_FALSE(truthy_at(obj, "b"));
  EXPECT_FALSE(truthy_at(obj, "missing"));
  EXPECT_FALSE(truthy_at(Json::array(), "a"));
}

TEST(JsonWriters, PrettyAndOneLineKeepOrderAndText) {
  Json j = Json::parse(R"({"z":1,"a":[1,2,{"k":"中文"}],"e":{},"l":[],"f":1.5})");
  EXPECT_EQ(dump_line(j), R"({"z": 1, "a": [1, 2, {"k": "中文"}], "e": {}, "l": [], "f": 1.5})");
  EXPECT_EQ(dump_pretty(Json{{"phone", "138"}, {"name", "张三"}, {"department", nullptr}}),
            "{\n  \"phone\": \"138\",\n  \"name\": \"张三\",\n  \"department\": null\n}");
  // Invalid UTF-8 never throws.
  EXPECT_NO_THROW(dump_line(Json(std::string("\xff\xfe"))));
  EXPECT_NO_THROW(dump_pretty(Json(std::string("a\xc3"))));
}

TEST(JsonParse, FailsSoftly) {
  EXPECT_FALSE(parse_json("{bad").has_value());
  EXPECT_EQ(parse_json("[1]")->size(), 1u);
}

std::string nested(std::size_t depth, std::string_view inner = "1") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"a\":" : "[";
  text += inner;
  for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
  return text;
}

TEST(JsonParse, RefusesNestingTooDeepToWalk) {
  struct Case {
    std::string text;
    bool parsed;
  };
  const Case cases[] = {
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {nested(200000), false},  // deep enough to overflow a recursive writer
      // Brackets inside strings, escaped quotes included, are text, not nesting.
      {"[\"" + std::string(2000, '[') + "\\\"" + std::string(2000, '{') + "\"]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto parsed = parse_json(c.text);
    ASSERT_EQ(parsed.has_value(), c.parsed);
    if (parsed) {
      EXPECT_FALSE(dump_compact(*parsed).empty());
    }
  }
}

}  // namespace
}  // namespace qa
