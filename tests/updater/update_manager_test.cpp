#include "updater/update_manager.h"

#include <gtest/gtest.h>

#include "backend/platform/fake/fake_launcher.h"
#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

struct Fixture : ::testing::Test {
  test::TempDir dir;
  FakeLauncher launcher;
  UpdateManager manager{{dir.path() / "update_state.json", dir.path() / "updates"}, launcher};
};

using SkipState = Fixture;

TEST_F(SkipState, MissingOrDamagedFilesSkipNothing) {
  EXPECT_EQ(manager.load_skip_state(), Json::object());
  for (const char* content : {"[\"1.2.3\"]", "{broken", "\"1.2.3\""}) {
    write_file(dir.path() / "update_state.json", content);
    EXPECT_EQ(manager.load_skip_state(), Json::object()) << content;
    EXPECT_FALSE(manager.is_version_skipped("1.2.3"));
  }
  manager.save_skip_version("1.2.3");  // over the damaged file: a fresh object
  EXPECT_EQ(read_file(dir.path() / "update_state.json"),
            "{\n  \"skipped_version\": \"1.2.3\"\n}\n");
}

TEST_F(SkipState, KeepsOtherKeysAndComparesExactly) {
  write_file(dir.path() / "update_state.json", R"({"note": "日报", "skipped_version": "1.0"})");
  manager.save_skip_version("1.3.0");
  EXPECT_EQ(manager.load_skip_state(), (Json{{"note", "日报"}, {"skipped_version", "1.3.0"}}));
  EXPECT_TRUE(manager.is_version_skipped("1.3.0"));
  EXPECT_FALSE(manager.is_version_skipped("1.3"));
  EXPECT_FALSE(manager.is_version_skipped("1.0"));
}

TEST_F(SkipState, WriteFailureReachesCaller) {
  UpdateManager broken{{dir.path() / "missing" / "update_state.json", dir.path()}, launcher};
  EXPECT_THROW(broken.save_skip_version("1.0"), std::runtime_error);
}

TEST_F(Fixture, ProgressAndInstallBeforeAnyDownload) {
  EXPECT_EQ(manager.get_progress(), (Json{{"downloading", false},
                                          {"progress", 0},
                                          {"downloaded_bytes", 0},
                                          {"total_bytes", 0},
                                          {"downloaded_file", nullptr}}));
  EXPECT_EQ(manager.verify_and_install(),
            (Json{{"success", false}, {"message", "安装包未下载完成"}}));
  EXPECT_TRUE(launcher.launches().empty());
  EXPECT_FALSE(manager.get_update_info().has_value());
  manager.set_update_info({{"version", "1.3.0"}});
  EXPECT_EQ(manager.get_update_info(), (Json{{"version", "1.3.0"}}));
}

TEST_F(Fixture, InstallerNamesRefuseVersionsThatLeaveTheFolder) {
  EXPECT_EQ(manager.installer_file_name("1.3.0"), "wexmoor-windows-1.3.0.exe");
  for (const char* bad : {"", "../1.0", "..", "1/2", "1\\2", ".hidden", "1.0 beta"}) {
    EXPECT_FALSE(manager.installer_file_name(bad).has_value()) << bad;
  }
  UpdateManager mac{{dir.path() / "s.json", dir.path() / "u"}, launcher, PlatformKind::macos};
  EXPECT_EQ(mac.installer_file_name("1.3.0"), "wexmoor-macos-1.3.0.dmg");
}

}  // namespace
}  // namespace qa
