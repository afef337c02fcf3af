#include "api/desktop_api/method_table.h"

#include <gtest/gtest.h>

#include <set>

#include "core/text.h"

namespace qa {
namespace {

TEST(MethodTable, HoldsTheThirtyThreeRowsInOrderWithTheirArguments) {
  ASSERT_EQ(DESKTOP_API_METHODS.size(), 33u);
  EXPECT_EQ(DESKTOP_API_METHODS.front().name, "get_bootstrap");
  EXPECT_EQ(DESKTOP_API_METHODS[10].name, "get_log_calendar");
  EXPECT_EQ(DESKTOP_API_METHODS[10].args, std::vector<std::string>{"month"});
  EXPECT_EQ(DESKTOP_API_METHODS[26].name, "quit_app");
  EXPECT_EQ(DESKTOP_API_METHODS[28].name, "get_reports");
  EXPECT_TRUE(DESKTOP_API_METHODS[28].args.empty());
  EXPECT_EQ(DESKTOP_API_METHODS.back().name, "generate_work_summary");
  std::set<std::string> names;
  for (const auto& m : DESKTOP_API_METHODS) names.insert(m.name);
  EXPECT_EQ(names.size(), 33u);
}

TEST(MethodTable, DescriptionListsThirtyNamesWithoutTheStatusRows) {
  const std::string text = describe_desktop_api_methods();
  const auto names = split(text, ',');
  EXPECT_EQ(names.size(), 30u);
  EXPECT_EQ(text.substr(0, 35), "get_bootstrap, check_login_status, ");
  EXPECT_EQ(text.find("autostart"), std::string::npos);
  EXPECT_EQ(text.find("get_config_status"), std::string::npos);
  EXPECT_NE(text.find("save_settings, capture_now, open_log_dir"), std::string::npos);
  EXPECT_TRUE(text.ends_with("get_work_summary, generate_work_summary"));
}

}  // namespace
}  // namespace qa
