#include "controllers/web_recorder/private_windows.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

TEST(PrivateWindows, DefaultsCatchPasswordManagersAndPrivateBrowsing) {
  struct Case {
    const char* app;
    const char* title;
    bool is_private;
  };
  const Case cases[] = {
      {"KeePass.exe", "Database.kdbx - KeePass", true},
      {"keepassxc KeePassXC", "x", true},
      {"1password 1Password", "", true},
      {"Bitwarden.exe", "", true},
      {"msedge.exe", "新建标签页 和另外 1 个页面 - [InPrivate] - Microsoft Edge", true},
      {"firefox firefox", "Mozilla Firefox Private Browsing", true},
      {"chrome.exe", "新标签页 - Google Chrome（隐身）", true},
      {"360se.exe", "无痕浏览", true},
      {"chromium Chromium", "New Incognito tab - Chromium", true},
      {"code Code", "keepass_notes.md - Visual Studio Code", false},
      {"chrome.exe", "Bank - Google Chrome", false},
      {"", "", false},
  };
  const PrivateWindowRules rules = default_private_window_rules();
  for (const Case& c : cases) {
    EXPECT_EQ(is_private_window(rules, {c.app, c.title}), c.is_private)
        << c.app << " | " << c.title;
  }
}

TEST(PrivateWindows, FormIsCheckedAndTidied) {
  std::string why;
  auto rules = private_window_rules_from(
      Json{{"apps", {" Signal ", "", "signal", "WeChat.exe"}}, {"title_patterns", {"网银"}}}, why);
  ASSERT_TRUE(rules) << why;
  EXPECT_EQ(rules->apps, (std::vector<std::string>{"Signal", "WeChat.exe"}));
  EXPECT_TRUE(is_private_window(*rules, {"wechat.EXE", ""}));
  EXPECT_TRUE(is_private_window(*rules, {"x", "招商银行网银"}));

  const Json bad[] = {Json::array(),
                      Json{{"apps", Json::array()}},
                      Json{{"apps", {1}}, {"title_patterns", Json::array()}},
                      Json{{"apps", "KeePass"}, {"title_patterns", Json::array()}},
                      Json{{"apps", {std::string(201, 'a')}}, {"title_patterns", Json::array()}},
                      Json{{"apps", Json::array()}, {"title_patterns", {"\xff"}}}};
  for (const Json& b : bad) {
    why.clear();
    EXPECT_FALSE(private_window_rules_from(b, why))
        << b.dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_FALSE(why.empty());
  }
  Json many = {{"apps", Json::array()}, {"title_patterns", Json::array()}};
  for (int i = 0; i <= 200; ++i) many["apps"].push_back("app" + std::to_string(i));
  EXPECT_FALSE(private_window_rules_from(many, why));
}

TEST(PrivateWindows, TheUsersListIsKeptInItsFile) {
  test::TempDir dir;
  const auto file = dir.path() / "private_windows.json";
  {
    PrivateWindows list(file);
    EXPECT_EQ(list.rules().apps, default_private_window_rules().apps);
    list.replace({{"Signal"}, {}});
  }
  PrivateWindows again(file);
  EXPECT_EQ(again.rules().apps, std::vector<std::string>{"Signal"});
  EXPECT_TRUE(again.rules().title_patterns.empty());
  // A damaged file gives the defaults back rather than no protection at all.
  write_file(file, "{\"apps\": 3}");
  EXPECT_EQ(PrivateWindows(file).rules().apps, default_private_window_rules().apps);
}

}  // namespace
}  // namespace qa
