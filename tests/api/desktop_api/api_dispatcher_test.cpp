#include "api/desktop_api/api_dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qa {
namespace {

ApiDispatcher echo_dispatcher() {
  ApiDispatcher d;
  d.add(
      {"echo", {{"first", std::nullopt}, {"second", Json("dflt")}}, [](const std::vector<Json>& a) {
         return Json{{"first", a[0]}, {"second", a[1]}};
       }});
  d.add({"fails", {}, [](const std::vector<Json>&) -> Json { throw std::runtime_error("boom"); }});
  return d;
}

TEST(ApiDispatcher, BindsArgumentsAndAppliesDefaults) {
  const ApiDispatcher d = echo_dispatcher();
  struct Case {
    Json args;
    Json want;
  } cases[] = {
      {Json::array({1}), {{"first", 1}, {"second", "dflt"}}},
      {Json::array({1, 2}), {{"first", 1}, {"second", 2}}},
      {{{"first", "a"}}, {{"first", "a"}, {"second", "dflt"}}},
      {{{"second", 3}, {"first", nullptr}}, {{"first", nullptr}, {"second", 3}}},
  };
  for (const auto& c : cases) {
    const BridgeAnswer answer = d.call("echo", c.args);
    ASSERT_TRUE(answer.ok) << c.args.dump() << ": " << answer.error;
    EXPECT_EQ(answer.result, c.want) << c.args.dump();
  }
}

TEST(ApiDispatcher, TurnsBadCallsAndFailuresIntoErrorAnswers) {
  const ApiDispatcher d = echo_dispatcher();
  struct Case {
    std::string name;
    Json args;
    std::string error_part;
  } cases[] = {
      {"echo", nullptr, "missing required argument 'first'"},
      {"echo", Json::array({1, 2, 3}), "takes 2 arguments but 3 were given"},
      {"echo", {{"third", 1}}, "unexpected argument 'third'"},
      {"echo", "text", "expects a list or an object"},
      {"fails", nullptr, "boom"},
      {"nope", nullptr, "unknown operation: nope"},
  };
  for (const auto& c : cases) {
    const BridgeAnswer answer = d.call(c.name, c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_NE(answer.error.find(c.error_part), std::string::npos) << answer.error;
  }
}

TEST(ApiDispatcher, KeepsFirstAddOrderWhenReplacing) {
  ApiDispatcher d = echo_dispatcher();
  d.add({"echo", {}, [](const std::vector<Json>&) { return Json("new"); }});
  EXPECT_EQ(d.names(), (std::vector<std::string>{"echo", "fails"}));
  EXPECT_EQ(d.call("echo", nullptr).result, "new");
}

}  // namespace
}  // namespace qa
