#include <gtest/gtest.h>

#include "api/desktop_api/site_root.h"
#include "support/api_fixture.h"

namespace qa {
namespace {

class UpdateOpsTest : public test::ApiFixture {};

Json offer(const char* version, const char* type) {
  return {{"success", true},
          {"has_update", true},
          {"update",
           {{"version", version},
            {"update_type", type},
            {"download_url", "https://dl.example/x.exe"},
            {"file_hash", "ab"}}}};
}

TEST_F(UpdateOpsTest, CheckHidesASkippedOptionalUpdateButNotAForcedOne) {
  make_api(std::nullopt);
  updates_->save_skip_version("1.3.0");
  script_json("/api/check_update.php", 200, offer("1.3.0", "optional"));
  EXPECT_EQ(call("check_update"), (Json{{"success", true}, {"has_update", false}}));
  EXPECT_FALSE(updates_->get_update_info());
  EXPECT_EQ(Json::parse(only_request().body),
            (Json{{"platform", "windows"}, {"current_version", "1.2.1"}}));

  script_json("/api/check_update.php", 200, offer("1.3.0", "force"));
  const Json forced = call("check_update");
  EXPECT_EQ(forced["has_update"], true);
  EXPECT_EQ(forced["update"]["platform"], "windows");
  ASSERT_TRUE(updates_->get_update_info());
  EXPECT_EQ((*updates_->get_update_info())["version"], "1.3.0");

  script_json("/api/check_update.php", 200, {{"success", true}, {"has_update", false}});
  EXPECT_EQ(call("check_update"), (Json{{"success", true}, {"has_update", false}}));
  for (const Json& incomplete :
       {Json{{"success", true}, {"has_update", true}},
        Json{{"success", true}, {"has_update", true}, {"update", {{"update_type", "force"}}}}}) {
    script_json("/api/check_update.php", 200, incomplete);
    EXPECT_EQ(call("check_update"),
              (Json{{"success", false}, {"message", "检查更新失败: 服务器返回的更新信息不完整"}}));
  }
  EXPECT_EQ((*updates_->get_update_info())["version"], "1.3.0");  // the forced offer stays
}

TEST_F(UpdateOpsTest, CheckMarksTheOfferWithThePlatformAndRemembersIt) {
  make_api(test::TEST_PHONE, fast_options(PlatformKind::macos));
  script_json("/api/check_update.php", 200, offer("1.3.0", "optional"));
  const Json answer = call("check_update");
  EXPECT_EQ(answer["update"]["platform"], "macos");
  EXPECT_EQ(updates_->get_update_info(), answer["update"]);
}

TEST_F(UpdateOpsTest, DownloadUsesTheRememberedOfferOrThePayload) {
  make_api();
  EXPECT_EQ(call("get_update_progress"), (Json{{"success", true},
                                               {"downloading", false},
                                               {"progress", 0},
                                               {"downloaded_bytes", 0},
                                               {"total_bytes", 0},
                                               {"downloaded_file", nullptr}}));
  EXPECT_EQ(call("download_update"),
            (Json{{"success", false}, {"message", "无更新信息，请先检查更新"}}));
  auto downloaded_path = [&](const Json& payload) {
    clear_requests();
    EXPECT_EQ(call("download_update", Json::array({payload})),
              (Json{{"success", true}, {"message", "开始下载"}}));
    EXPECT_TRUE(updates_->wait_until_idle(test::scaled(std::chrono::seconds(30))));
    return only_request().path;
  };
  const Json payload = {{"version", "1.3.0"}, {"download_url", server_.url("/dl/given.exe")}};
  EXPECT_EQ(downloaded_path(payload), "/dl/given.exe");
  updates_->set_update_info({{"version", "1.3.0"}, {"download_url", server_.url("/dl/offer.exe")}});
  EXPECT_EQ(downloaded_path(payload), "/dl/offer.exe");
}

TEST_F(UpdateOpsTest, SkipStoresOnlyANonEmptyVersion) {
  make_api();
  EXPECT_EQ(call("skip_update", Json::array({Json::object()})), (Json{{"success", true}}));
  EXPECT_FALSE(std::filesystem::exists(paths_.UPDATE_STATE_FILE));
  call("skip_update", Json::array({{{"version", "1.4.0"}}}));
  EXPECT_TRUE(updates_->is_version_skipped("1.4.0"));
}

TEST_F(UpdateOpsTest, BrowserPages) {
  make_api();
  EXPECT_EQ(call("open_download_page"), (Json{{"success", true}, {"message", "已打开下载页面"}}));
  EXPECT_EQ(call("open_lobster_page"), (Json{{"success", true}, {"message", "已打开龙虾页面"}}));
  const auto launches = launcher_.launches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].args, std::vector<std::string>{site_root(base_url_)});
  EXPECT_EQ(launches[1].args, std::vector<std::string>{DesktopApiOptions{}.lobster_page_url});
  launcher_.fail_with = "no browser";
  EXPECT_EQ(call("open_download_page"),
            (Json{{"success", false}, {"message", "打开浏览器失败: no browser"}}));
}

TEST(SiteRoot, KeepsSchemeHostAndPort) {
  EXPECT_EQ(site_root("https://api.wexmoor.com/api"), "https://api.wexmoor.com/");
  EXPECT_EQ(site_root("https://127.0.0.1:8443/api/x?y"), "https://127.0.0.1:8443/");
  EXPECT_EQ(site_root("https://host"), "https://host/");
}

}  // namespace
}  // namespace qa
