#include <gtest/gtest.h>

#include "core/files.h"
#include "support/api_fixture.h"

namespace qa {
namespace {

class DashboardOpsTest : public test::ApiFixture {};

TEST_F(DashboardOpsTest, MonitorRowsFollowTheStoredSelection) {
  auto monitors = std::make_shared<FakeWindowsScreen>();
  monitors->monitors = {{true, 0, 0, 1920, 1080, 1, u"\\\\.\\DISPLAY1"},
                        {true, 1920, 0, 3200, 1024, 0, u""}};
  screen_.system = ScreenSystem::windows;
  screen_.windows = monitors;
  struct Case {
    std::optional<std::vector<long long>> selection;
    std::vector<bool> selected;
    Json indices;
    bool all;
  } cases[] = {
      {std::nullopt, {true, true}, {0, 1}, true},
      {std::vector<long long>{1}, {false, true}, {1}, false},
      {std::vector<long long>{3}, {false, false}, {3}, false},
      {std::vector<long long>{1, 0}, {true, true}, {1, 0}, false},
  };
  for (const auto& c : cases) {
    // The selection is the local configuration's, read when the engine is made.
    Json config = Json::object();
    if (c.selection) config["selected_monitor_indices"] = *c.selection;
    write_file(paths_.CONFIG_PATH, config.dump());
    make_api();
    const Json settings = api_->settings().settings_payload();
    EXPECT_EQ(settings["selected_monitor_indices"], c.indices);
    EXPECT_EQ(settings["all_monitors_selected"], c.all);
    ASSERT_EQ(settings["monitors"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(settings["monitors"][i]["selected"], c.selected[i]);
  }
  const Json rows = api_->settings().settings_payload()["monitors"];
  EXPECT_EQ(rows[0], (Json{{"index", 0},
                           {"name", "显示器 1"},
                           {"width", 1920},
                           {"height", 1080},
                           {"is_primary", true},
                           {"device", "\\\\.\\DISPLAY1"},
                           {"selected", true}}));
  EXPECT_EQ(rows[1]["name"], "显示器 2");
  EXPECT_EQ(rows[1]["device"], "");
}

TEST_F(DashboardOpsTest, SettingsPayloadMasksTheKeyAndIsReadOnly) {
  make_api();
  Json s = api_->settings().settings_payload();
  EXPECT_EQ(s["readonly"], true);
  EXPECT_EQ(s["source"], "global");
  EXPECT_EQ(s["ark_api_key"], "");
  EXPECT_EQ(s["ark_models"].size(), 4u);
  EXPECT_EQ(s["interval_min_sec"], 10);
  EXPECT_EQ(s["interval_max_sec"], 86400);
  EXPECT_EQ(s["mouse_idle_min"], 1);
  EXPECT_EQ(s["mouse_idle_max"], 500);
  write_file(paths_.INTEGRATIONS_PATH, R"({"ark_api_key": "stored-key-0123456789"})");
  EXPECT_EQ(api_->settings().settings_payload()["ark_api_key"], "********6789");
  // The payload takes up the cloud's settings already fetched.
  script_json("/api/get_global_settings.php", 200,
              {{"success", true},
               {"data",
                {{"ark_api_key", "live-key-abcdefghijkl"},
                 {"interval_sec", 120},
                 {"analysis_prompt", "提示词"}}}});
  engine().settings().load_global_settings(true);
  s = api_->settings().settings_payload();
  EXPECT_EQ(s["ark_api_key"], "********ijkl");
  EXPECT_EQ(s["interval_sec"], 120);
  EXPECT_EQ(s["analysis_prompt"], "提示词");
  EXPECT_EQ(s.dump().find("live-key"), std::string::npos);
  std::vector<std::string> keys;
  for (const auto& [k, v] : s.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "readonly", "source", "ark_api_key", "ark_model", "ark_models",
                      "analysis_prompt", "interval_sec", "interval_min_sec", "interval_max_sec",
                      "mouse_idle_cycles", "mouse_idle_min", "mouse_idle_max",
                      "selected_monitor_indices", "all_monitors_selected", "monitors"}));
}

TEST_F(DashboardOpsTest, BootstrapLoggedOutAndIn) {
  make_api(std::nullopt);
  Json boot = call("get_bootstrap");
  EXPECT_EQ(boot["app_name"], "OrvessaAI日报助手");
  EXPECT_EQ(boot["app_version"], "1.2.1");
  EXPECT_EQ(boot["logged_in"], false);
  EXPECT_EQ(boot["device_id"], test::TEST_DEVICE);
  EXPECT_EQ(boot["user"], nullptr);
  EXPECT_EQ(boot["initial_route"], "/login");
  EXPECT_EQ(boot["log_dir"], paths_.LOG_DIR.string());
  EXPECT_EQ(boot["autostart"], (Json{{"supported", true}, {"enabled", false}}));
  EXPECT_EQ(boot["config_status"],
            (Json{{"loaded", false}, {"fail_count", 0}, {"show_alert", false}}));
  EXPECT_EQ(boot["dashboard"], nullptr);

  make_api();
  boot = call("get_bootstrap");
  EXPECT_EQ(boot["initial_route"], "/dashboard");
  EXPECT_EQ(boot["user"]["phone"], test::TEST_PHONE);
  const Json& dash = boot["dashboard"];
  EXPECT_EQ(dash["title"], "OrvessaAI日报助手 控制台");
  EXPECT_EQ(dash["runtime"], (Json{{"success_count", 0},
                                   {"pending_llm_count", 0},
                                   {"status_messages", Json::array()},
                                   {"total_tokens", 0},
                                   {"total_tokens_text", "0"},
                                   {"input_tokens", 0},
                                   {"output_tokens", 0},
                                   {"token_file_count", 0}}));
  EXPECT_FALSE(api_->dashboard().token_stats_refreshing());
  EXPECT_TRUE(requests().empty());  // no token refresh, no cloud call
}

TEST_F(DashboardOpsTest, AFailingMonitorListingFailsTheDashboardAtTheBridge) {
  auto screen = std::make_shared<FakeMainScreen>();
  screen->grab_error = "no screen";
  screen_.main_screen = screen;
  make_api();
  const BridgeAnswer answer = api_->dispatcher().call("get_dashboard_data", nullptr);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "no screen");
}

TEST_F(DashboardOpsTest, TokenFiguresFromTheCloudOrTheLocalFiles) {
  write_token_files({1500, 1000, 500, 3});
  make_api();
  script_json("/api/get_stats.php", 200,
              {{"success", true},
               {"data",
                {{"total_tokens", 1000000},
                 {"total_input_tokens", 600000},
                 {"total_output_tokens", "400000"},
                 {"usage_log_count", 42}}}});
  TokenStats s = api_->dashboard().collect_token_stats();
  EXPECT_EQ(s.total_tokens_text, "1,000,000");
  EXPECT_EQ(s.output_tokens, 400000);
  EXPECT_EQ(s.token_file_count, 42);
  EXPECT_EQ(only_request().query(),
            (std::vector<std::pair<std::string, std::string>>{{"user_phone", test::TEST_PHONE},
                                                              {"device_id", test::TEST_DEVICE}}));

  script_json("/api/get_stats.php", 200, {{"success", false}, {"message", "x"}});
  s = api_->dashboard().collect_token_stats();
  EXPECT_EQ(s.total_tokens, 1500);
  EXPECT_EQ(s.total_tokens_text, "1,500");
  EXPECT_EQ(s.token_file_count, 3);

  make_api(std::nullopt);
  clear_requests();
  std::filesystem::remove_all(paths_.LOG_DIR);
  write_token_files({999, 500, 499, 1});
  s = api_->dashboard().collect_token_stats();
  EXPECT_EQ(s.total_tokens_text, "999");
  EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace qa
