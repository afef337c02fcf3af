// The real program without a window (--headless) against the stand-ins: one copy at a
// time, and the ways a stop request ends it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "app/program_root.h"
#include "core/files.h"
#include "support/program_process.h"
#include "support/scripted_server.h"
#include "support/standin_process.h"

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
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux's data-folder lock: on Windows only the installed program keeps "
                  "one copy (its named mutex), and these are source runs";
#endif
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

TEST(ProgramSignalsTest, ASecondCtrlCEndsTheProgramAtOnceAndSaysWhatItGaveUp) {
  test::StandinOptions options;
  options.seed = test::bound_device_seed("signal-test-ark-key-1234");
  test::Standins standins(options);
  // The model's endpoint holds its answer, and tells the test when the analysis has really
  // started: a job still queued at the first Ctrl+C is cancelled, not given up.
  test::ScriptedServer ark(test::delayed(test::Response::json(200, "{}"), 120s));
  test::ProgramRoot root;
  write_file(root.dir.path() / "user_config.json", dump_pretty({{"phone", test::kPhone}}));
  const auto bundle = root.dir.path() / "both-cas.pem";
  write_file(bundle, read_file(standins.ca_file()).value() + read_file(ark.ca_file()).value());
  auto env = root.env(&standins);
  env["WEXMOOR_CA_BUNDLE"] = bundle.string();
  env["WEXMOOR_ARK_ENDPOINT"] = ark.url("/api/v3/responses");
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
