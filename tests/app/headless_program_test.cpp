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
#include "support/standin_process.h"

namespace qa {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "OrvessaAI日报助手";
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

TEST(ProgramSignalsTest, ASecondCtrlCEndsTheProgramAtOnceAndSaysWhatItGaveUp) {
  test::StandinOptions options;
  options.seed = test::bound_device_seed("signal-test-ark-key-1234");
  options.ark_api_key = "signal-test-ark-key-1234";
  options.ark_fault = "delay:120000";
  test::Standins standins(options);
  test::ProgramRoot root;
  write_file(root.dir.path() / "user_config.json", dump_pretty({{"phone", test::kPhone}}));
  test::ProgramProcess program(test::main_program(), {"--headless"}, root.env(&standins));
  ASSERT_TRUE(program.wait_for_line("AI 分析任务已入队")) << program.transcript();
  if (!program.signal(SIGINT)) GTEST_SKIP() << kNoCtrlBreak;
  ASSERT_TRUE(program.wait_for_line("正在停止服务...")) << program.transcript();
  program.signal(SIGINT);
  EXPECT_EQ(program.wait(30s), 128 + SIGINT) << program.transcript();
  EXPECT_TRUE(program.has_line("再次收到停止信号，立即退出；放弃仍在运行的工作：AI 分析"))
      << program.transcript();
}

}  // namespace
}  // namespace qa
