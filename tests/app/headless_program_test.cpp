// The real program without a window (--headless) against the stand-ins: one copy at a
// time, and the ways a stop request ends it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program_root.h"
#include "app/single_instance.h"
#include "core/files.h"
#include "support/program_process.h"
#include "support/scripted_server.h"
#include "support/standin_process.h"

#ifdef _WIN32
#include <windows.h>

#include "core/wide_text.h"
#endif

namespace qa {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "OrvessaAI日报助手";
// What a stop request from the test arrives as: the harness sends Ctrl+Break on Windows.
#ifdef _WIN32
constexpr int kStopSignal = SIGBREAK;
#else
constexpr int kStopSignal = SIGINT;
#endif
constexpr const char* kNoCtrlBreak =
    "needs a console to send Ctrl+Break through (under Wine a program started without one "
    "gets none)";

TEST(HeadlessProgramTest, ASecondCopyLeavesAndAKilledCopyDoesNotBlockTheNextStart) {
  test::ProgramRoot root;
  const auto env = root.env(nullptr);
  auto first = std::make_unique<test::ProgramProcess>(test::main_program(),
                                                      std::vector<std::string>{"--headless"}, env);
  ASSERT_TRUE(first->wait_for_line("已在后台运行（无窗口模式）")) << first->transcript();
  test::ProgramProcess second(test::main_program(), {"--headless"}, env);
  EXPECT_EQ(second.wait(30s), 0);
  EXPECT_EQ(second.lines(), std::vector<std::string>{std::string(kTitle) +
                                                     " 已在运行（无窗口可显示），本次启动已退出"});

  first->kill();
  EXPECT_EQ(first->wait(30s), test::kKilledStatus);
  first.reset();
  test::ProgramProcess third(test::main_program(), {"--headless"}, env);
  ASSERT_TRUE(third.wait_for_line("已在后台运行（无窗口模式）")) << third.transcript();
  if (!third.signal(SIGINT)) GTEST_SKIP() << kNoCtrlBreak;
  EXPECT_EQ(third.wait(60s), 0) << third.transcript();
  EXPECT_TRUE(third.has_line("正在停止服务..."));
}

// What a start beside a quitting copy waits on: the folder comes free when that copy's
// process ends, however it ends.
TEST(HeadlessProgramTest, AWaitForTheFolderEndsWithTheCopyThatHeldIt) {
  test::ProgramRoot root;
  test::ProgramProcess running(test::main_program(), {"--headless"}, root.env(nullptr));
  ASSERT_TRUE(running.wait_for_line("已在后台运行（无窗口模式）")) << running.transcript();
  ASSERT_TRUE(claim_instance(root.dir.path()).held_elsewhere);
  InstanceClaim waited;
  std::thread later([&] { waited = claim_instance_when_free(root.dir.path()); });
  running.kill();
  later.join();
  EXPECT_TRUE(waited.lock) << waited.error;
}

TEST(HeadlessProgramTest, AStartWhileTheCopyIsQuittingWaitsForItAndThenRuns) {
  test::StandinOptions options;
  options.seed = test::bound_device_seed("quit-test-ark-key-12345");
  test::Standins standins(options);
  // An analysis in flight keeps the quitting copy alive until the model answers.
  test::ScriptedServer ark(test::delayed(test::Response::json(200, "{}"), 3s));
  test::ProgramRoot root;
  auto env = root.logged_in_env_with_model(standins, ark.ca_file(), ark.url("/api/v3/responses"));
  test::ProgramProcess first(test::main_program(), {"--headless"}, env);
  ASSERT_TRUE(ark.wait_for_requests(1, 60s)) << first.transcript();
  if (!first.signal(SIGINT)) GTEST_SKIP() << kNoCtrlBreak;
  ASSERT_TRUE(first.wait_for_line("正在停止服务...")) << first.transcript();
  test::ProgramProcess second(test::main_program(), {"--headless"}, env);
  ASSERT_TRUE(second.wait_for_line("已在后台运行（无窗口模式）")) << second.transcript();
  // By then the first copy has ended, and the second said once why it waited.
  EXPECT_EQ(first.wait(30s), 0) << first.transcript();
  EXPECT_EQ(second.lines().at(0), "上一个实例正在退出，请稍候…") << second.transcript();
  second.signal(SIGINT);
  EXPECT_EQ(second.wait(60s), 0) << second.transcript();
}

TEST(HeadlessProgramTest, AccountAndPauseCommandsGoThroughTheRunningCopy) {
  test::StandinOptions options;
  options.seed = test::bound_device_seed("cmd-test-ark-key-123456");
  options.seed["users"] = Json::array();
  options.seed["devices"] = Json::array();
  test::Standins standins(options);
  test::ProgramRoot root;
  const auto env = root.env(&standins);
  test::ProgramProcess running(test::main_program(), {"--headless"}, env);
  ASSERT_TRUE(running.wait_for_line("已在后台运行（无窗口模式）")) << running.transcript();
  const auto session = root.dir.path() / "user_config.json";

  auto command = [&](const std::vector<std::string>& args) {
    test::ProgramProcess cli(test::main_program(), args, env);
    const std::optional<int> status = cli.wait(60s);
    return std::make_pair(status.value_or(-1), cli.lines());
  };
  auto [registered, out] = command({"account", "register", "13922223333", "王五", "运营"});
  EXPECT_EQ(registered, 0) << testing::PrintToString(out);
  // The running copy logged the user in itself: its ticks now wait for the binding.
  ASSERT_TRUE(running.wait_for_line("本机尚未绑定到当前用户，绑定设备后开始记录"))
      << running.transcript();
  EXPECT_TRUE(std::filesystem::exists(session));
  auto [status, status_out] = command({"account", "status"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(status_out.at(0), "已登录：王五（13922223333），运营");

  auto [paused, pause_out] = command({"pause", "30m"});
  EXPECT_EQ(paused, 0);
  EXPECT_EQ(pause_out.at(0).rfind("已暂停，至 ", 0), 0u) << pause_out.at(0);
  ASSERT_TRUE(running.wait_for_line("已暂停记录，至 ")) << running.transcript();
  EXPECT_EQ(command({"pause", "off"}).second.at(0), "已恢复记录");

  // Under Wine a copy may get no Ctrl+Break; killed, it holds the folder no longer either.
  auto stop = [](test::ProgramProcess& copy) {
    if (copy.signal(SIGINT)) {
      EXPECT_EQ(copy.wait(60s), 0) << copy.transcript();
    } else {
      copy.kill();
      EXPECT_EQ(copy.wait(60s), test::kKilledStatus);
    }
  };
  stop(running);
  // With no copy running the command acts on the files.
  EXPECT_EQ(command({"pause", "indefinite"}).second.at(0), "已暂停，直到手动恢复");
  test::ProgramProcess again(test::main_program(), {"--headless"}, env);
  ASSERT_TRUE(again.wait_for_line("已在后台运行（无窗口模式）")) << again.transcript();
  auto [state, state_out] = command({"pause", "off"});
  EXPECT_EQ(state_out.at(0), "已恢复记录");
  EXPECT_TRUE(again.wait_for_line("已恢复记录")) << again.transcript();
  stop(again);
}

TEST(HeadlessProgramTest, BesideTheInstalledCopyOnWindowsCommandsThatChangeStateAreRefused) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows: elsewhere the running copy carries the commands out";
#else
  // Held as the installed copy holds it, and let go at the end for the tests after.
  struct Held {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, to_wide(SINGLE_INSTANCE_MUTEX).c_str());
    ~Held() { CloseHandle(mutex); }
  } held;
  ASSERT_NE(held.mutex, nullptr);
  test::ProgramRoot root;
  const auto env = root.env(nullptr);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pause", "30m"}, {"account", "logout"}}) {
    test::ProgramProcess cli(test::main_program(), args, env);
    EXPECT_EQ(cli.wait(60s), 1) << cli.transcript();
    ASSERT_FALSE(cli.lines().empty()) << cli.transcript();
    EXPECT_EQ(cli.lines().front(),
              "OrvessaAI日报助手 正在运行：请在它的窗口或托盘菜单中更改账户或暂停记录");
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.dir.path()))
    EXPECT_NE(entry.path().filename(), "recording_pause.json") << entry.path();
  // Reading the account changes nothing and still answers.
  test::ProgramProcess status(test::main_program(), {"account", "status"}, env);
  status.wait(60s);
  ASSERT_FALSE(status.lines().empty()) << status.transcript();
  EXPECT_EQ(status.lines().front().find("正在运行"), std::string::npos) << status.transcript();
#endif
}

TEST(ProgramSignalsTest, ASecondCtrlCEndsTheProgramAtOnceAndSaysWhatItGaveUp) {
  test::StandinOptions options;
  options.seed = test::bound_device_seed("signal-test-ark-key-1234");
  test::Standins standins(options);
  // The model's endpoint holds its answer, and tells the test when the analysis has really
  // started: a job still queued at the first Ctrl+C is cancelled, not given up.
  test::ScriptedServer ark(test::delayed(test::Response::json(200, "{}"), 120s));
  test::ProgramRoot root;
  auto env = root.logged_in_env_with_model(standins, ark.ca_file(), ark.url("/api/v3/responses"));
  test::ProgramProcess program(test::main_program(), {"--headless"}, env);
  ASSERT_TRUE(program.wait_for_line("AI 分析任务已入队")) << program.transcript();
  ASSERT_TRUE(ark.wait_for_requests(1, 60s)) << program.transcript();
  if (!program.signal(SIGINT)) GTEST_SKIP() << kNoCtrlBreak;
  ASSERT_TRUE(program.wait_for_line("正在停止服务...")) << program.transcript();
  program.signal(SIGINT);
  EXPECT_EQ(program.wait(30s), 128 + kStopSignal) << program.transcript();
  EXPECT_TRUE(program.has_line("再次收到停止信号，立即退出；放弃仍在运行的工作：AI 分析"))
      << program.transcript();
}

// The cloud takes the request and never answers: Ctrl+C ends the account command at
// once instead of after the call's time-out.
TEST(ProgramSignalsTest, CtrlCEndsAnAccountCommandThatWaitsForTheCloud) {
  test::ScriptedServer cloud(test::no_answer());
  test::ProgramRoot root;
  auto env = root.env(nullptr);
  env["WEXMOOR_CA_BUNDLE"] = cloud.ca_file();
  env["WEXMOOR_CLOUD_API_BASE"] = cloud.url("/api");
  test::ProgramProcess program(test::main_program(), {"account", "login", test::kPhone}, env);
  ASSERT_TRUE(cloud.wait_for_requests(1, 60s)) << program.transcript();
  if (!program.signal(SIGINT)) GTEST_SKIP() << kNoCtrlBreak;
  EXPECT_EQ(program.wait(60s), 128 + kStopSignal) << program.transcript();
  EXPECT_TRUE(program.has_line("已中断，账户命令未完成")) << program.transcript();
}

}  // namespace
}  // namespace qa
