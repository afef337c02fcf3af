#include "backend/runtime/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <mutex>
#include <string>

#include "core/event.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;

// Windows' stop requests are console events, which reach every program on the console
// (ctest too) and, under Wine, none without one.
#ifdef _WIN32
constexpr bool kCanRaise = false;
void raise_stop(int) {}
#else
constexpr bool kCanRaise = true;
void raise_stop(int number) { ::kill(::getpid(), number); }
#endif
constexpr const char* kNoRaise =
    "needs a console of its own to send Ctrl+C and Ctrl+Break in (real Windows)";

TEST(StopSignals, SecondSignalEndsAtOnceSayingWhatWasAbandoned) {
  if (!kCanRaise) GTEST_SKIP() << kNoRaise;
  struct Case {
    int first;
    int second;
    std::string unfinished;
    std::string line;
  };
  const Case cases[] = {
      {SIGINT, SIGINT, "AI 分析或报告任务 2 个",
       "再次收到停止信号，立即退出；放弃仍在运行的工作：AI 分析或报告任务 2 个"},
      {SIGINT, SIGTERM, "", "再次收到停止信号，立即退出"},
  };
  for (const auto& c : cases) {
    StopSignals signals;  // before any thread of this test
    raise_stop(c.first);
    EXPECT_EQ(signals.wait_first(), c.first);
    std::mutex mu;
    std::string printed;
    int status = -1;
    Event exited;
    signals.watch_for_second({[&] { return c.unfinished; },
                              [&](const std::string& line) {
                                std::lock_guard lock(mu);
                                printed = line;
                              },
                              [&](int s) {
                                {
                                  std::lock_guard lock(mu);
                                  status = s;
                                }
                                exited.set();
                              }});
    raise_stop(c.second);
    ASSERT_TRUE(exited.wait_for(test::scaled(10s)));
    std::lock_guard lock(mu);
    EXPECT_EQ(printed, c.line);
    EXPECT_EQ(status, 128 + c.second);
  }
}

TEST(StopSignals, WatchEndsQuietlyWhenShutdownFinishesFirst) {
  if (!kCanRaise) GTEST_SKIP() << kNoRaise;
  std::atomic<bool> exited{false};
  StopSignals signals;
  raise_stop(SIGTERM);
  EXPECT_EQ(signals.wait_first(), SIGTERM);
  signals.watch_for_second({{}, [](const std::string&) {}, [&](int) { exited = true; }});
  signals.end_watch();
  signals.end_watch();
  EXPECT_FALSE(exited);
}

}  // namespace
}  // namespace qa
