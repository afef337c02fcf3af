#include "api/desktop_api/method_table.h"

#include <gtest/gtest.h>

#include <set>

#include "core/text.h"

namespace qa {
namespace {

TEST(MethodTable, HoldsTheThirtyThreeRowsInOrder) {
  EXPECT_EQ(DESKTOP_API_METHODS.front(), "get_bootstrap");
  EXPECT_EQ(DESKTOP_API_METHODS[10], "get_log_calendar");
  EXPECT_EQ(DESKTOP_API_METHODS[26], "quit_app");
  EXPECT_EQ(DESKTOP_API_METHODS[28], "get_reports");
  EXPECT_EQ(DESKTOP_API_METHODS.back(), "generate_work_summary");
  const std::set<std::string_view> names(DESKTOP_API_METHODS.begin(), DESKTOP_API_METHODS.end());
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
