#include "backend/settings/settings_store.h"

#include <gtest/gtest.h>

#include <map>

#include "backend/runtime/constants.h"
#include "core/files.h"
#include "support/cloud_client_on_folder.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

// A cache on a cloud client whose settings fetches the test scripts.
struct Fixture {
  test::TrustTestCa trust;
  test::ScriptedServer server{test::Response::json(200, "{}")};  // unscripted: no settings
  test::TempDir dir;
  std::map<std::string, std::string> env;
  std::unique_ptr<CloudAPI> cloud =
      test::cloud_client_on_folder(server.url("/api"), dir.path() / "cloud", "13800000000", "dev-1",
                                   {"4d:5e", "host-1", "Linux"});
  GlobalSettingsCache cache{*cloud};
  SettingsStore store{
      {dir.path() / "config.json", dir.path() / "integrations.json", dir.path() / "data" / "log"},
      cache,
      [this](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      }};

  void set_global(Json data) {
    server.push(
        "/api/get_global_settings.php",
        test::Response::json(200, Json{{"success", true}, {"data", std::move(data)}}.dump()));
    cache.load_global_settings(true);
  }
  void write_config(const std::string& text) { write_file(dir.path() / "config.json", text); }
  void write_integrations(const std::string& text) {
    write_file(dir.path() / "integrations.json", text);
  }
};

TEST(SettingsStore, EverythingMissingGivesDefaults) {
  Fixture f;
  EXPECT_EQ(f.store.load_interval_sec(), 120);
  EXPECT_EQ(f.store.load_mouse_idle_cycles(), 10);
  EXPECT_EQ(f.store.load_selected_monitor_indices(), std::nullopt);
  EXPECT_EQ(f.store.load_prompt(), PROMPT);
  EXPECT_EQ(f.store.load_ark_model(), DEFAULT_ARK_MODEL);
  EXPECT_EQ(f.store.load_ark_api_key(), "");
  EXPECT_EQ(f.store.load_report_system_prompt(), "");
  EXPECT_EQ(f.server.request_count(), 0u);
}

TEST(SettingsStore, IntervalLayers) {
  struct Case {
    const char* name;
    Json global;         // null: nothing cached
    const char* config;  // nullptr: no file
    int expected;
  };
  const Case cases[] = {
      {"global text", {{"interval_sec", "30"}}, nullptr, 30},
      {"global below minimum", {{"interval_sec", 5}}, nullptr, 10},
      {"global fraction cut", {{"interval_sec", 59.9}}, nullptr, 59},
      {"global true", {{"interval_sec", true}}, nullptr, 10},
      {"global text padded", {{"interval_sec", " 45 "}}, nullptr, 45},
      {"global garbage falls to config",
       {{"interval_sec", "abc"}},
       R"({"interval_sec": 300})",
       300},
      {"global null falls to config", {{"interval_sec", nullptr}}, R"({"interval_sec": 300})", 300},
      {"config above maximum", nullptr, R"({"interval_sec": 100000})", 86400},
      {"config null", nullptr, R"({"interval_sec": null})", 120},
      {"config list", nullptr, R"({"interval_sec": [1]})", 120},
      {"config damaged", nullptr, R"({"interval_sec": 30)", 120},
      {"config not an object", nullptr, R"([30])", 120},
      {"config negative", nullptr, R"({"interval_sec": "-20"})", 10},
  };
  for (const auto& c : cases) {
    Fixture f;
    if (!c.global.is_null()) f.set_global(c.global);
    if (c.config) f.write_config(c.config);
    EXPECT_EQ(f.store.load_interval_sec(), c.expected) << c.name;
  }
}

TEST(SettingsStore, MouseIdleCyclesLimits) {
  Fixture f;
  f.write_config(R"({"mouse_idle_cycles": 0})");
  EXPECT_EQ(f.store.load_mouse_idle_cycles(), 1);
  f.write_config(R"({"mouse_idle_cycles": "9999"})");
  EXPECT_EQ(f.store.load_mouse_idle_cycles(), 500);
  f.set_global({{"mouse_idle_cycles", 3}});
  EXPECT_EQ(f.store.load_mouse_idle_cycles(), 3);
}

TEST(SettingsStore, MonitorSelection) {
  struct Case {
    const char* config;
    std::optional<std::vector<long long>> expected;
  };
  const Case cases[] = {
      {R"({"selected_monitor_indices": [0, "1", "x", 2.7]})", std::vector<long long>{0, 1, 2}},
      {R"({"selected_monitor_indices": [1, 1, -1]})", std::vector<long long>{1, 1, -1}},
      {R"({"selected_monitor_indices": []})", std::nullopt},
      {R"({"selected_monitor_indices": ["x", null]})", std::nullopt},
      {R"({"selected_monitor_indices": null})", std::nullopt},
      {R"({"selected_monitor_indices": 1})", std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.write_config(c.config);
    EXPECT_EQ(f.store.load_selected_monitor_indices(), c.expected) << c.config;
  }
  // Never taken from the cloud.
  Fixture f;
  f.set_global({{"selected_monitor_indices", {1}}});
  EXPECT_EQ(f.store.load_selected_monitor_indices(), std::nullopt);
}

TEST(SettingsStore, PromptLayers) {
  Fixture f;
  f.set_global({{"analysis_prompt", " \u3000 "}});
  f.write_config(R"({"analysis_prompt": "  \t "})");
  EXPECT_EQ(f.store.load_prompt(), PROMPT);
  f.write_config(R"({"analysis_prompt": 5})");
  EXPECT_EQ(f.store.load_prompt(), PROMPT);
  f.write_config(R"({"analysis_prompt": "\u3000本地提示\n"})");
  EXPECT_EQ(f.store.load_prompt(), "本地提示");
  f.set_global({{"analysis_prompt", " 云端提示 "}});
  EXPECT_EQ(f.store.load_prompt(), "云端提示");
}

TEST(SettingsStore, ModelMustBeListedExactly) {
  Fixture f;
  f.set_global({{"ark_model", " doubao-seed-2-0-pro-260215"}});
  f.write_config(R"({"ark_model": "DOUBAO-SEED-2-0-LITE-260215"})");
  EXPECT_EQ(f.store.load_ark_model(), DEFAULT_ARK_MODEL);
  f.write_config(R"({"ark_model": "doubao-seed-2-0-lite-260215"})");
  EXPECT_EQ(f.store.load_ark_model(), "doubao-seed-2-0-lite-260215");
  f.set_global({{"ark_model", "doubao-seed-1-6-flash-250828"}});
  EXPECT_EQ(f.store.load_ark_model(), "doubao-seed-1-6-flash-250828");
}

TEST(SettingsStore, ApiKeyLayers) {
  Fixture f;
  f.write_integrations(R"({"ark_api_key": "  stored-key  ", "other": 1})");
  f.env["ARK_API_KEY"] = " \t ";
  EXPECT_EQ(f.store.load_ark_api_key(), "stored-key");
  EXPECT_EQ(f.store.get_stored_ark_api_key(), "stored-key");
  f.env["ARK_API_KEY"] = " env-key ";
  EXPECT_EQ(f.store.load_ark_api_key(), "env-key");
  f.set_global({{"ark_api_key", "  "}});
  EXPECT_EQ(f.store.load_ark_api_key(), "env-key");
  f.set_global({{"ark_api_key", " cloud-key "}});
  EXPECT_EQ(f.store.load_ark_api_key(), "cloud-key");
  // The settings view shows the stored key, not the environment's.
  EXPECT_EQ(f.store.get_stored_ark_api_key(), "stored-key");
}

TEST(SettingsStore, IntegrationsReadLeniently) {
  const char* bad[] = {R"({"ark_api_key": 42})", "not json", "[\"k\"]",
                       "{\"ark_api_key\": \"\xff\"}"};
  for (const char* text : bad) {
    Fixture f;
    f.write_integrations(text);
    EXPECT_EQ(f.store.get_stored_ark_api_key(), "") << text;
  }
  Fixture f;
  std::filesystem::create_directory(f.dir.path() / "integrations.json");
  EXPECT_EQ(f.store.load_integrations(), Json::object());
}

TEST(SettingsStore, LocalSettingsComeFromOneReadOfEachFile) {
  Fixture f;
  f.write_config(R"({"interval_sec": 30, "mouse_idle_cycles": 0, "selected_monitor_indices": [1],
                     "analysis_prompt": " 看 ", "ark_model": "nope"})");
  f.write_integrations(R"({"ark_api_key": " k "})");
  LocalSettings local = f.store.load_local_settings();
  EXPECT_EQ(local.interval_sec, f.store.load_interval_sec());
  EXPECT_EQ(local.mouse_idle_cycles, f.store.load_mouse_idle_cycles());
  EXPECT_EQ(local.selected_monitor_indices, f.store.load_selected_monitor_indices());
  EXPECT_EQ(local.analysis_prompt, f.store.load_prompt());
  EXPECT_EQ(local.ark_model, f.store.load_ark_model());
  EXPECT_EQ(local.ark_api_key, f.store.load_ark_api_key());
  EXPECT_EQ(local.ark_api_key, "k");
  EXPECT_TRUE(local.problems.empty());
}

TEST(SettingsStore, OversizedOrIrregularLocalFilesAreRefusedWithAStatusLine) {
  Fixture f;
  // Valid JSON, so only the size can be why it is refused.
  const std::string padding(MAX_SETTINGS_FILE_BYTES, ' ');
  f.write_config(R"({"interval_sec": 30})" + padding);
  f.write_integrations(R"({"ark_api_key": "k"})" + padding);
  LocalSettings local = f.store.load_local_settings();
  EXPECT_EQ(local.interval_sec, 120);
  EXPECT_EQ(local.ark_api_key, "");
  ASSERT_EQ(local.problems.size(), 2u);
  EXPECT_NE(local.problems[0].find("config.json"), std::string::npos) << local.problems[0];
  EXPECT_NE(local.problems[1].find("integrations.json"), std::string::npos) << local.problems[1];
  EXPECT_EQ(f.store.load_interval_sec(), 120);

  f.write_config(R"({"interval_sec": 30})");
  std::filesystem::remove(f.dir.path() / "integrations.json");
  std::filesystem::create_directory(f.dir.path() / "integrations.json");
  local = f.store.load_local_settings();
  EXPECT_EQ(local.interval_sec, 30);
  EXPECT_EQ(local.problems,
            std::vector<std::string>{"本地配置文件不是普通文件，已忽略：" +
                                     (f.dir.path() / "integrations.json").string()});
}

TEST(SettingsStore, ReportSystemPrompt) {
  Fixture f;
  f.set_global({{"report_system_prompt", " 写周报 "}});
  EXPECT_EQ(f.store.load_report_system_prompt(), "写周报");
  f.set_global({{"report_system_prompt", ""}});
  EXPECT_EQ(f.store.load_report_system_prompt(), "");
}

TEST(SettingsStore, EnsureLogDirCreatesParentsAndIsRepeatable) {
  Fixture f;
  f.store.ensure_log_dir();
  f.store.ensure_log_dir();
  EXPECT_TRUE(std::filesystem::is_directory(f.dir.path() / "data" / "log"));
}

TEST(SettingsStore, ReadsConfigAfreshAndNeverWritesIt) {
  Fixture f;
  f.write_config(R"({"interval_sec": 30})");
  EXPECT_EQ(f.store.load_interval_sec(), 30);
  f.write_config(R"({"interval_sec": 40})");
  EXPECT_EQ(f.store.load_interval_sec(), 40);
  std::filesystem::remove(f.dir.path() / "config.json");
  EXPECT_EQ(f.store.load_interval_sec(), 120);
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "config.json"));
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "integrations.json"));
}

}  // namespace
}  // namespace qa
