#include "app/cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/single_instance.h"
#include "build_config.h"
#include "support/api_fixture.h"
#include "support/standin_process.h"

namespace qa {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ModesAndUsageErrors) {
  struct Case {
    Args args;
    std::optional<CliMode> mode;  // nullopt: a usage error
    std::optional<std::uint16_t> port = std::nullopt;
    bool open_browser = true;
    bool app_window = false;
  };
  const Case cases[] = {
      {{}, CliMode::window},
      {{"--app-window"}, CliMode::window, std::nullopt, true, true},
      {{"--app-window", "--headless"}, std::nullopt},
      {{"--browser", "--app-window"}, std::nullopt},
      {{"--headless"}, CliMode::headless},
      {{"--browser"}, CliMode::browser},
      {{"--browser", "--port", "8765", "--no-open"}, CliMode::browser, 8765, false},
      {{"--no-open", "--browser"}, CliMode::browser, std::nullopt, false},
      {{"--help"}, CliMode::help},
      {{"-h"}, CliMode::help},
      {{"--headless", "--version"}, CliMode::version},
      {{"account", "status"}, CliMode::account},
      {{"account", "register", "1", "n", "p"}, CliMode::account},
      {{"account", "register", "1", "n", "p", "d"}, CliMode::account},
      {{"--verbose"}, std::nullopt},
      {{"--headless", "extra"}, std::nullopt},
      {{"--headless", "--browser"}, std::nullopt},
      {{"--port", "8765"}, std::nullopt},
      {{"--headless", "--no-open"}, std::nullopt},
      {{"--browser", "--port"}, std::nullopt},
      {{"--browser", "--port", "0"}, std::nullopt},
      {{"--browser", "--port", "65536"}, std::nullopt},
      {{"--browser", "--port", "80x"}, std::nullopt},
      {{"account"}, std::nullopt},
      {{"account", "login"}, std::nullopt},
      {{"account", "bind", "a", "b"}, std::nullopt},
      {{"account", "register", "1", "n"}, std::nullopt},
      {{"account", "delete"}, std::nullopt},
      {{"--headless", "account", "status"}, std::nullopt},
      {{"pause", "15m"}, CliMode::pause},
      {{"pause", "tomorrow"}, CliMode::pause},
      {{"pause", "off"}, CliMode::pause},
      {{"pause"}, std::nullopt},
      {{"pause", "soon"}, std::nullopt},
      {{"pause", "1h", "2h"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CliParse parsed = parse_command_line(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.mode.has_value()) << shown << parsed.error;
    if (!c.mode) {
      EXPECT_FALSE(parsed.error.empty()) << shown;
      continue;
    }
    EXPECT_EQ(parsed.options->mode, *c.mode) << shown;
    EXPECT_EQ(parsed.options->app_window, c.app_window) << shown;
    EXPECT_EQ(parsed.options->port, c.port) << shown;
    EXPECT_EQ(parsed.options->open_browser, c.open_browser) << shown;
  }
  EXPECT_EQ(parse_command_line({"account", "bind", "我的电脑"}).options->account_args,
            (Args{"bind", "我的电脑"}));
}

Paths some_paths() {
  Paths paths;
  paths.DATA_DIR = "/home/someone/.wex_moor_activity";
  paths.BASE_DIR = "/opt/quindle";
  return paths;
}

struct TextRun {
  std::optional<int> status;
  std::string out, err;
};

TextRun run_text(const Args& args) {
  std::ostringstream out, err;
  TextRun run;
  run.status = run_text_command(parse_command_line(args), some_paths(), out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(CommandLine, HelpGoesToStandardOutputWithTheModesAndTheDataFolder) {
  const TextRun help = run_text({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty());
  for (const char* part :
       {"--headless", "--browser", "account login PHONE", "ARK_API_KEY", "WEXMOOR_ARK_ENDPOINT",
        "WEXMOOR_CA_BUNDLE", "数据目录：/home/someone/.wex_moor_activity", "/opt/quindle"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

TEST(CommandLine, VersionNamesTheBuildAndTheHosts) {
  const TextRun version = run_text({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("OrvessaAI日报助手 1.2.1\n")) << version.out;
  EXPECT_NE(version.out.find(QA_BUILD_PACKAGED ? "安装版" : "源码运行"), std::string::npos);
  EXPECT_NE(version.out.find(QA_BUILD_CLOUD_API_BASE), std::string::npos);
  EXPECT_NE(version.out.find(QA_BUILD_ARK_ENDPOINT), std::string::npos);

  const std::string moved = version_text(QA_BUILD_CLOUD_API_BASE, "http://127.0.0.1:8080/v1");
  EXPECT_NE(moved.find("方舟服务：http://127.0.0.1:8080/v1（构建设置为 "), std::string::npos)
      << moved;
  EXPECT_EQ(moved.find("已由环境变量改写"), moved.rfind("已由环境变量改写"));
}

TEST(CommandLine, UnknownFlagGivesTheUsageOnStandardErrorAndStatusTwo) {
  const TextRun bad = run_text({"--verbose"});
  EXPECT_EQ(bad.status, CLI_USAGE_EXIT);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("未知参数：--verbose"), std::string::npos);
  EXPECT_NE(bad.err.find("用法: quindle_assistant"), std::string::npos);
  EXPECT_EQ(run_text({"--headless"}).status, std::nullopt);
  EXPECT_EQ(run_text({"account", "status"}).status, std::nullopt);
}

// The account commands on the front end's API, against the cloud stand-in.
class AccountCommandTest : public ::testing::Test {
 protected:
  AccountCommandTest() {
    paths_.DATA_DIR = dir_.path();
    paths_.LEGACY_DATA_DIR = dir_.path() / "legacy";
    paths_.LOG_DIR = dir_.path() / "log";
    paths_.USER_CONFIG_FILE = dir_.path() / "user_config.json";
    paths_.DEVICE_ID_FILE = dir_.path() / ".device_id";
    paths_.DEVICE_SEED_FILE = dir_.path() / ".device_seed";
    standins_.export_environment();
    engine_ = std::make_unique<test::EngineOnCloud>(
        std::make_unique<CloudAPI>(standins_.cloud_base(), paths_,
                                   MachineFacts{"4d:5e", "host-cli", "Linux"}),
        paths_, parts_.launcher, standins_.ark_endpoint());
    cloud_ = &engine_->cloud();
    api_ = std::make_unique<DesktopWebApi>(engine_->app(), *cloud_, parts_.updates, parts_.startup,
                                           parts_.launcher);
  }

  // Exit status and output of one command.
  std::pair<int, std::string> run(const Args& args) {
    std::ostringstream out;
    const int status = run_account_command(args, local_call(*api_), out);
    return {status, out.str()};
  }

  test::Standins standins_;
  test::TempDir dir_;
  Paths paths_;
  test::DesktopParts parts_{dir_.path()};
  std::unique_ptr<test::EngineOnCloud> engine_;
  CloudAPI* cloud_ = nullptr;
  std::unique_ptr<DesktopWebApi> api_;
};

TEST_F(AccountCommandTest, RegisterLoginBindStatusAndLogout) {
  auto [unknown, unknown_out] = run({"login", "13911112222"});
  EXPECT_EQ(unknown, 1);
  EXPECT_NE(unknown_out.find("用户不存在，请先注册\n"), std::string::npos) << unknown_out;
  EXPECT_NE(unknown_out.find("account register 13911112222 NAME"), std::string::npos);

  EXPECT_EQ(run({"register", "13911112222", "李四", "测试", "质量部"}).first, 0);
  auto [login, login_out] = run({"login", "13911112222"});
  EXPECT_EQ(login, 0);
  EXPECT_TRUE(login_out.starts_with("登录成功，请绑定设备\n")) << login_out;
  EXPECT_NE(login_out.find("account bind DEVICE_NAME"), std::string::npos);

  EXPECT_EQ(run({"bind", "测试机"}).first, 0);
  // The binding fetched the settings of the now bound device.
  EXPECT_TRUE(engine_->assembly().global_settings().fetched_at().has_value());
  EXPECT_EQ(run({"login", "13911112222"}), (std::pair<int, std::string>{0, "登录成功\n"}));

  auto [status, status_out] = run({"status"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(status_out,
            "已登录：李四（13911112222），测试，质量部\n设备标识：" + cloud_->device_id() + "\n");

  EXPECT_EQ(run({"logout"}), (std::pair<int, std::string>{0, "已退出登录\n"}));
  EXPECT_TRUE(run({"status"}).second.starts_with("未登录\n"));
}

TEST_F(AccountCommandTest, FailuresExitNonZero) {
  // Bound to nobody: the cloud refuses, and says why.
  auto [bind, bind_out] = run({"bind", "测试机"});
  EXPECT_EQ(bind, 1);
  EXPECT_FALSE(bind_out.empty());
  EXPECT_EQ(run({"register", "13911112222", "李四", " "}).first, 1);
  EXPECT_EQ(run({"login", " "}), (std::pair<int, std::string>{1, "请输入手机号\n"}));
  EXPECT_EQ(run({"login"}).first, CLI_USAGE_EXIT);

  // The cloud gone: the login reports the failure instead of sending the user to register.
  standins_.cloud().stop();
  auto [gone, gone_out] = run({"login", "13911112222"});
  EXPECT_EQ(gone, 1);
  EXPECT_TRUE(gone_out.starts_with("登录失败：")) << gone_out;
}

}  // namespace
}  // namespace qa
