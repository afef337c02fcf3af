#include "backend/platform/startup_at_login.h"

#include <gtest/gtest.h>

#include "backend/platform/fake/fake_registry.h"
#include "backend/platform/plist.h"
#include "core/files.h"
#include "core/path_text.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* VALUE = "WexmoorDesktopActivity";

StartupContext context(PlatformKind kind, const fs::path& home = {}) {
  StartupContext c;
  c.platform = kind;
  c.system_name = "linux";
  c.executable = "C:\\Program Files\\Wexmoor\\quindle_assistant.exe";
  c.executable_resolved = "/Applications/Wexmoor.app/Contents/MacOS/quindle_assistant";
  c.program_dir = "/Applications/Wexmoor.app/Contents/Resources";
  c.home = home;
  c.run_key = RUN_KEY;
  c.run_value_name = VALUE;
  c.launch_agent_label = "com.wex-moor.desktop-activity";
  c.launch_agent_filename = "com.wex-moor.desktop-activity.plist";
  return c;
}

class WindowsStartupTest : public ::testing::Test {
 protected:
  WindowsStartupTest() {
    registry.create_key(RegistryRoot::current_user, RUN_KEY);
    registry.create_key(RegistryRoot::local_machine, RUN_KEY);
  }
  FakeRegistry::Values& user() { return registry.values(RegistryRoot::current_user, RUN_KEY); }
  FakeRegistry::Values& machine() { return registry.values(RegistryRoot::local_machine, RUN_KEY); }
  FakeRegistry registry;
  PlatformStartup startup{context(PlatformKind::windows), registry};
};

TEST_F(WindowsStartupTest, SwitchingOnWritesQuotedExecutableAndRemovesMachineLeftover) {
  machine()[HKLM_RUN_VALUE_NAME] = "\"C:\\old.exe\"";
  EXPECT_TRUE(startup.platform_startup_is_supported());
  EXPECT_FALSE(startup.platform_startup_is_enabled());
  startup.set_platform_startup(true);
  EXPECT_EQ(user().at(VALUE), "\"C:\\Program Files\\Wexmoor\\quindle_assistant.exe\"");
  EXPECT_EQ(machine().count(HKLM_RUN_VALUE_NAME), 0u);
  EXPECT_TRUE(startup.platform_startup_is_enabled());
  startup.set_platform_startup(false);
  EXPECT_EQ(user().count(VALUE), 0u);
  EXPECT_FALSE(startup.platform_startup_is_enabled());
}

TEST(WindowsStartup, NonAsciiInstallFolderIsWrittenAsUtf8) {
  FakeRegistry registry;
  registry.create_key(RegistryRoot::current_user, RUN_KEY);
  StartupContext c = context(PlatformKind::windows);
  c.executable = fs::path(u8"C:\\Program Files\\OrvessaAI日报助手\\quindle_assistant.exe");
  PlatformStartup startup{c, registry};
  startup.set_platform_startup(true);
  EXPECT_EQ(registry.values(RegistryRoot::current_user, RUN_KEY).at(VALUE),
            "\"C:\\Program Files\\OrvessaAI日报助手\\quindle_assistant.exe\"");
  EXPECT_TRUE(startup.platform_startup_is_enabled());
}

TEST_F(WindowsStartupTest, CheckComparesExactly) {
  struct Case {
    const char* data;
    bool on;
  };
  const Case cases[] = {
      {"\"C:\\Program Files\\Wexmoor\\quindle_assistant.exe\"", true},
      {"\"c:\\program files\\wexmoor\\quindle_assistant.exe\"", false},  // letter case
      {"C:\\Program Files\\Wexmoor\\quindle_assistant.exe", false},      // unquoted
      {"\"D:\\Moved\\quindle_assistant.exe\"", false},                   // another copy
  };
  for (const auto& c : cases) {
    user()[VALUE] = c.data;
    EXPECT_EQ(startup.windows_startup_is_enabled(), c.on) << c.data;
  }
}

TEST_F(WindowsStartupTest, SwitchingOffWithoutValueSucceeds) {
  EXPECT_NO_THROW(startup.set_windows_startup(false));
  EXPECT_FALSE(startup.windows_startup_is_enabled());
}

TEST_F(WindowsStartupTest, StandardUserSwitchesOnAndOffWhileLeftoverStays) {
  machine()[HKLM_RUN_VALUE_NAME] = "x";
  registry.deny_write(RegistryRoot::local_machine);
  startup.set_windows_startup(true);
  EXPECT_TRUE(startup.windows_startup_is_enabled());
  startup.set_windows_startup(false);
  EXPECT_FALSE(startup.windows_startup_is_enabled());
  EXPECT_EQ(machine().at(HKLM_RUN_VALUE_NAME), "x");
}

TEST(WindowsStartup, RegistryFailuresMakeCheckFalseAndSetterThrow) {
  FakeRegistry registry;  // no Run key at all
  PlatformStartup startup{context(PlatformKind::windows), registry};
  EXPECT_FALSE(startup.windows_startup_is_enabled());
  EXPECT_THROW(startup.set_windows_startup(true), StartupError);
  registry.create_key(RegistryRoot::current_user, RUN_KEY);
  registry.deny_write(RegistryRoot::current_user);
  EXPECT_THROW(startup.set_windows_startup(true), StartupError);
}

class MacStartupTest : public ::testing::Test {
 protected:
  fs::path agent() const { return startup.get_macos_launch_agent_path(); }
  test::TempDir home;
  FakeRegistry registry;
  PlatformStartup startup{context(PlatformKind::macos, home.path()), registry};
};

TEST_F(MacStartupTest, WritesXmlPlistWithKeysInOrder) {
  EXPECT_EQ(agent(), home.path() / "Library/LaunchAgents/com.wex-moor.desktop-activity.plist");
  EXPECT_FALSE(startup.platform_startup_is_enabled());
  startup.set_platform_startup(true);
  const std::string text = read_file(agent()).value();
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist", 0), 0u);
  auto plist = parse_plist(text).value();
  std::vector<std::string> keys;
  for (const auto& [k, v] : plist.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"Label", "ProgramArguments", "RunAtLoad", "WorkingDirectory",
                                      "StandardOutPath", "StandardErrorPath"}));
  EXPECT_EQ(plist["ProgramArguments"],
            Json::array({"/Applications/Wexmoor.app/Contents/MacOS/quindle_assistant"}));
  EXPECT_EQ(plist["RunAtLoad"], true);
  // Joined in this platform's path form (a backslash on Windows).
  EXPECT_EQ(plist["StandardErrorPath"], (fs::path("/Applications/Wexmoor.app/Contents/Resources") /
                                         "wex_moor_activity_launchd.err.log")
                                            .string());
  EXPECT_TRUE(startup.platform_startup_is_enabled());
  startup.set_platform_startup(false);
  EXPECT_FALSE(fs::exists(agent()));
  EXPECT_NO_THROW(startup.set_platform_startup(false));  // already absent
}

TEST_F(MacStartupTest, CheckLooksAtLabelAndArgumentsOnly) {
  auto write = [&](const Json& dict) {
    fs::create_directories(agent().parent_path());
    write_file(agent(), write_plist_xml(dict));
  };
  const Json args = Json::array({"/Applications/Wexmoor.app/Contents/MacOS/quindle_assistant"});
  write({{"Label", "com.wex-moor.desktop-activity"},
         {"ProgramArguments", args},
         {"WorkingDirectory", "/elsewhere"}});
  EXPECT_TRUE(startup.macos_startup_is_enabled());
  write({{"Label", "com.wex-moor.other"}, {"ProgramArguments", args}});
  EXPECT_FALSE(startup.macos_startup_is_enabled());
  write({{"Label", "com.wex-moor.desktop-activity"},
         {"ProgramArguments", Json::array({"/old/quindle_assistant"})}});
  EXPECT_FALSE(startup.macos_startup_is_enabled());
  write(Json::array({"com.wex-moor.desktop-activity"}));
  EXPECT_FALSE(startup.macos_startup_is_enabled());
}

TEST_F(MacStartupTest, DamagedPlistCountsAsOffAndIsOverwritten) {
  fs::create_directories(agent().parent_path());
  write_file(agent(), "<plist><dict><key>Label</key>");
  EXPECT_FALSE(startup.macos_startup_is_enabled());
  startup.set_macos_startup(true);
  EXPECT_TRUE(startup.macos_startup_is_enabled());
}

TEST_F(MacStartupTest, UnwritableFolderReportsError) {
  write_file(home.path() / "Library", "a file where the folder should be");
  EXPECT_THROW(startup.set_macos_startup(true), StartupError);
}

// Linux and other desktops: an XDG autostart entry for the installed program.
class XdgStartupTest : public ::testing::Test {
 protected:
  StartupContext linux_context(bool packaged) {
    StartupContext c = context(PlatformKind::other, home.path());
    c.executable = utf8_path("/opt/Orvessa 日报/quindle_assistant");
    c.packaged = packaged;
    return c;
  }
  fs::path entry() const {
    return home.path() / ".config" / "autostart" / "quindle_assistant.desktop";
  }
  test::TempDir home;
  FakeRegistry registry;
};

TEST_F(XdgStartupTest, EntryWrittenCheckedAndRemoved) {
  PlatformStartup startup{linux_context(true), registry};
  EXPECT_TRUE(startup.platform_startup_is_supported());
  EXPECT_FALSE(startup.platform_startup_is_enabled());
  startup.set_platform_startup(true);
  const std::string text = read_file(entry()).value();
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/opt/Orvessa 日报/quindle_assistant\"\n"), std::string::npos)
      << text;
  EXPECT_TRUE(startup.platform_startup_is_enabled());
  // Another program's path, or an entry the desktop has switched off, counts as off.
  PlatformStartup moved{[&] {
                          auto c = linux_context(true);
                          c.executable = "/usr/bin/quindle_assistant";
                          return c;
                        }(),
                        registry};
  EXPECT_FALSE(moved.platform_startup_is_enabled());
  write_file(entry(), text + "Hidden=true\n");
  EXPECT_FALSE(startup.platform_startup_is_enabled());
  startup.set_platform_startup(false);
  EXPECT_FALSE(fs::exists(entry()));
  startup.set_platform_startup(false);  // nothing to remove is no error
}

TEST_F(XdgStartupTest, ExecQuotesWhatTheEntryFormatReserves) {
  auto c = linux_context(true);
  c.executable = "/opt/a$b\"c`d\\e%f/quindle_assistant";
  EXPECT_EQ(PlatformStartup(c, registry).get_xdg_exec_value(),
            "\"/opt/a\\\\$b\\\\\"c\\\\`d\\\\\\\\e%%f/quindle_assistant\"");
  c.xdg_config_home = home.path() / "cfg";
  EXPECT_EQ(PlatformStartup(c, registry).get_xdg_autostart_path(),
            home.path() / "cfg" / "autostart" / "quindle_assistant.desktop");
}

TEST_F(XdgStartupTest, ASourceRunAnswersThatItCannot) {
  PlatformStartup startup{linux_context(false), registry};
  try {
    startup.set_platform_startup(true);
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_STREQ(e.what(), "源码运行无法设置开机自启：请安装程序后在安装的程序中开启");
  }
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(startup.platform_startup_is_enabled());
  EXPECT_THROW(startup.set_windows_startup(true), StartupError);
  EXPECT_THROW(startup.set_macos_startup(true), StartupError);
}

}  // namespace
}  // namespace qa
