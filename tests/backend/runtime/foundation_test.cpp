#include "backend/runtime/foundation.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "core/json.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

RunEnvironment packaged_linux(const fs::path& root) {
  RunEnvironment env;
  env.platform = PlatformKind::other;
  env.packaged = true;
  env.home = root / "home";
  env.executable = root / "bin" / "quindle_assistant";
  return env;
}

TEST(Foundation, CreatesTheDataFolderCopiesLegacyFilesAndRestoresTheUser) {
  test::TempDir tmp;
  RunEnvironment env = packaged_linux(tmp.path());
  env.platform = PlatformKind::windows;
  env.appdata = (tmp.path() / "a" / "b").string();  // parents missing too
  const fs::path legacy = env.home / ".wex_moor_activity";
  fs::create_directories(legacy);
  write_file(legacy / "user_config.json", R"({"phone": "13800000000"})");
  write_file(legacy / ".device_id", "legacy-device");

  Foundation f =
      start_foundation(env, MachineFacts{"4d:5e", "h", "Windows"}, "https://127.0.0.1:1/api");
  EXPECT_EQ(f.paths.DATA_DIR, tmp.path() / "a" / "b" / "WexmoorActivity");
  EXPECT_TRUE(fs::is_directory(f.paths.DATA_DIR));
  EXPECT_FALSE(fs::exists(f.paths.LOG_DIR));  // made on demand elsewhere
  ASSERT_TRUE(f.cloud_api);
  EXPECT_EQ(f.cloud_api->device_id(), "legacy-device");
  EXPECT_EQ(f.cloud_api->user_phone(), "13800000000");
  EXPECT_EQ(f.cloud_api->base_url(), "https://127.0.0.1:1/api");
  EXPECT_FALSE(fs::exists(f.paths.DEVICE_SEED_FILE));  // the identifier was there already
}

TEST(Foundation, FreshDataFolderGetsANewIdentity) {
  test::TempDir tmp;
  Foundation f =
      start_foundation(packaged_linux(tmp.path()), MachineFacts{std::nullopt, "h", "Linux"},
                       "https://127.0.0.1:1/api");
  EXPECT_EQ(f.paths.DATA_DIR, tmp.path() / "home" / ".wex_moor_activity");
  EXPECT_EQ(read_file(f.paths.DEVICE_ID_FILE), f.cloud_api->device_id());
  EXPECT_TRUE(fs::exists(f.paths.DEVICE_SEED_FILE));
  EXPECT_FALSE(f.cloud_api->is_logged_in());
}

// A state file refused at start is named in a status line (and read as empty); what a
// write cut short left beside the state files is gone.
TEST(Foundation, NamesRefusedStateFilesAndRemovesStaleTemporaries) {
  test::TempDir tmp;
  const RunEnvironment env = packaged_linux(tmp.path());
  const fs::path data = env.home / ".wex_moor_activity";
  fs::create_directories(data / "update_state.json");
  write_file(data / "idle_buffer.json", std::string(MAX_JSON_FILE_BYTES + 1, ' '));
  write_file(data / "user_config.json", R"({"phone": "13800000000"})");
  const fs::path stale = data / "user_config.json.b59c17fc.0.tmp";
  write_file(stale, R"({"phone": "139")");
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));

  Foundation f =
      start_foundation(env, MachineFacts{std::nullopt, "h", "Linux"}, "https://127.0.0.1:1/api");
  EXPECT_EQ(
      f.problems,
      (std::vector<std::string>{
          "状态文件不是普通文件，已忽略：" + (data / "update_state.json").string(),
          "状态文件过大，已忽略：" + (data / "idle_buffer.json").string() + "（上限 1 MiB）"}));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(f.cloud_api->user_phone(), "13800000000");
}

TEST(Foundation, DataFolderThatCannotBeMadeEndsStartUp) {
  test::TempDir tmp;
  RunEnvironment env = packaged_linux(tmp.path());
  fs::create_directories(env.home);
  write_file(env.home / ".wex_moor_activity", "a file in the way");
  try {
    start_foundation(env, MachineFacts{}, "https://127.0.0.1:1/api");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(".wex_moor_activity"), std::string::npos);
  }
}

}  // namespace
}  // namespace qa
