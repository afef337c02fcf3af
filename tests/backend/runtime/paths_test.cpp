#include "backend/runtime/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "build_config.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
 protected:
  PathsTest() {
    env.home = root() / "home";
    env.executable = root() / "install" / "bin" / "quindle_assistant";
    env.package_resource_dir = root() / "share";
    env.project_root = root() / "tree";
    env.package_dir = env.project_root / "src";
    env.runtime_source_dir = env.package_dir / "backend" / "runtime";
    for (const fs::path& dir : {env.home, env.executable.parent_path(), *env.package_resource_dir,
                                env.runtime_source_dir}) {
      fs::create_directories(dir);
    }
  }
  const fs::path& root() const { return tmp.path(); }
  static void add_assets(const fs::path& dir) { fs::create_directories(dir / "assets"); }
  RunEnvironment packaged(PlatformKind kind) {
    RunEnvironment e = env;
    e.packaged = true;
    e.platform = kind;
    return e;
  }

  test::TempDir tmp;
  RunEnvironment env;
};

fs::path mac_support(const RunEnvironment& env) {
  return env.home / "Library" / "Application Support" / "WexmoorActivity";
}

TEST_F(PathsTest, PackagedResourceFolderWithAssetsWinsOnEveryPlatform) {
  add_assets(*env.package_resource_dir);
  add_assets(env.executable.parent_path());
  for (PlatformKind kind : {PlatformKind::windows, PlatformKind::macos, PlatformKind::other}) {
    EXPECT_EQ(app_base_dir(packaged(kind)), *env.package_resource_dir);
  }
}

TEST_F(PathsTest, PackagedWithoutResourceAssetsUsesExecutableFolderExceptBareMac) {
  const fs::path exe_dir = env.executable.parent_path();
  EXPECT_EQ(app_base_dir(packaged(PlatformKind::windows)), exe_dir);
  EXPECT_EQ(app_base_dir(packaged(PlatformKind::other)), exe_dir);
  // macOS without assets anywhere: program and data folder are Application Support.
  const RunEnvironment mac = packaged(PlatformKind::macos);
  const Paths p = compute_paths(mac);
  EXPECT_EQ(p.BASE_DIR, mac_support(mac));
  EXPECT_EQ(p.DATA_DIR, mac_support(mac));
  add_assets(exe_dir);
  EXPECT_EQ(app_base_dir(mac), exe_dir);
}

TEST_F(PathsTest, PackagedWithoutResourceFolderUsesExecutableFolder) {
  RunEnvironment e = packaged(PlatformKind::windows);
  e.package_resource_dir.reset();
  EXPECT_EQ(app_base_dir(e), env.executable.parent_path());
}

TEST_F(PathsTest, PackagedDataFolders) {
  struct Case {
    PlatformKind kind;
    std::optional<std::string> appdata;
    fs::path expected;
  };
  const fs::path appdata = root() / "roaming";
  const Case cases[] = {
      {PlatformKind::windows, appdata.string(), appdata / "WexmoorActivity"},
      {PlatformKind::windows, "", env.home / "AppData" / "Roaming" / "WexmoorActivity"},
      {PlatformKind::windows, std::nullopt, env.home / "AppData" / "Roaming" / "WexmoorActivity"},
      {PlatformKind::macos, appdata.string(), mac_support(env)},
      {PlatformKind::other, appdata.string(), env.home / ".wex_moor_activity"},
  };
  add_assets(*env.package_resource_dir);
  for (const Case& c : cases) {
    RunEnvironment e = packaged(c.kind);
    e.appdata = c.appdata;
    const Paths p = compute_paths(e);
    EXPECT_EQ(p.DATA_DIR, c.expected) << static_cast<int>(c.kind);
    // The data folder is never the package resource folder.
    EXPECT_NE(p.DATA_DIR, p.BASE_DIR);
  }
}

TEST_F(PathsTest, SourceRunTakesFirstCandidateHoldingAssetsOrEntryScript) {
  // No candidate: the package folder.
  Paths p = compute_paths(env);
  EXPECT_EQ(p.BASE_DIR, env.package_dir);
  EXPECT_EQ(p.DATA_DIR, env.package_dir);
  EXPECT_EQ(p.INTEGRATIONS_PATH, env.project_root / "integrations.json");

  add_assets(env.runtime_source_dir);
  EXPECT_EQ(app_base_dir(env), env.runtime_source_dir);
  add_assets(env.package_dir);
  EXPECT_EQ(app_base_dir(env), env.package_dir);
  EXPECT_EQ(compute_paths(env).INTEGRATIONS_PATH, env.project_root / "integrations.json");

  fs::create_directories(env.project_root / "scripts");
  std::ofstream(env.project_root / SOURCE_ENTRY_SCRIPT) << "#!/bin/sh\n";
  EXPECT_EQ(app_base_dir(env), env.project_root);
  EXPECT_EQ(source_entry_script_path(env), env.project_root / SOURCE_ENTRY_SCRIPT);
}

TEST_F(PathsTest, IntegrationsFolderFollowsItsOwnRule) {
  add_assets(*env.package_resource_dir);
  add_assets(env.executable.parent_path());
  const Paths win = compute_paths(packaged(PlatformKind::windows));
  EXPECT_EQ(win.BASE_DIR, *env.package_resource_dir);
  EXPECT_EQ(win.INTEGRATIONS_PATH, env.executable.parent_path() / "integrations.json");
  // macOS: Application Support even though the executable folder holds assets.
  const RunEnvironment mac = packaged(PlatformKind::macos);
  EXPECT_EQ(compute_paths(mac).INTEGRATIONS_PATH, mac_support(mac) / "integrations.json");
}

TEST_F(PathsTest, FilesLieInTheirFolders) {
  const RunEnvironment e = packaged(PlatformKind::windows);
  const Paths p = compute_paths(e);
  const fs::path d = p.DATA_DIR;
  EXPECT_EQ(p.LOG_DIR, d / "log");
  EXPECT_EQ(p.CONFIG_PATH, d / "config.json");
  EXPECT_EQ(p.USER_CONFIG_FILE, d / "user_config.json");
  EXPECT_EQ(p.DEVICE_ID_FILE, d / ".device_id");
  EXPECT_EQ(p.DEVICE_SEED_FILE, d / ".device_seed");
  EXPECT_EQ(p.UPDATE_STATE_FILE, d / "update_state.json");
  EXPECT_EQ(p.UPDATE_DOWNLOAD_DIR, d / "updates");
  EXPECT_EQ(p.LEGACY_DATA_DIR, env.home / ".wex_moor_activity");
  // Packaged on other platforms the legacy folder is the data folder itself.
  const Paths other = compute_paths(packaged(PlatformKind::other));
  EXPECT_EQ(other.LEGACY_DATA_DIR, other.DATA_DIR);
}

// The idle buffer is written: in a packaged build it stays out of the shared program
// folder, with the data of the user who runs the program.
TEST_F(PathsTest, IdleBufferLiesInTheProgramFolderOfASourceRunAndWithTheUsersDataWhenPackaged) {
  add_assets(*env.package_resource_dir);
  const Paths source = compute_paths(env);
  EXPECT_EQ(source.IDLE_BUFFER_FILE, source.BASE_DIR / "idle_buffer.json");
  for (PlatformKind kind : {PlatformKind::windows, PlatformKind::macos, PlatformKind::other}) {
    const Paths p = compute_paths(packaged(kind));
    EXPECT_EQ(p.IDLE_BUFFER_FILE, p.DATA_DIR / "idle_buffer.json") << static_cast<int>(kind);
  }
}

TEST(HostRunEnvironment, DescribesThisBuild) {
  const RunEnvironment env = host_run_environment();
  EXPECT_EQ(env.platform, HOST_PLATFORM);
  EXPECT_FALSE(env.executable.empty());
  if (QA_BUILD_PACKAGED) {
    // Installed layout beside the running program; nothing points into the tree.
    EXPECT_EQ(env.package_resource_dir,
              (env.executable.parent_path() / QA_BUILD_DATADIR_FROM_BIN).lexically_normal());
    EXPECT_TRUE(env.project_root.empty());
    return;
  }
  EXPECT_FALSE(env.package_resource_dir.has_value());
  EXPECT_EQ(env.project_root, fs::path(QA_SOURCE_DIR));
  EXPECT_EQ(env.runtime_source_dir, fs::path(QA_SOURCE_DIR) / "src" / "backend" / "runtime");
  // The checked-in entry script marks the project root.
  EXPECT_EQ(app_base_dir(env), fs::path(QA_SOURCE_DIR));
}

}  // namespace
}  // namespace qa
