#include "backend/runtime/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "core/event.h"

namespace qa {
namespace {

using namespace std::chrono_literals;

TEST(StopSignals, SecondSignalEndsAtOnceSayingWhatWasAbandoned) {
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
    ::kill(::getpid(), c.first);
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
    ::kill(::getpid(), c.second);
    ASSERT_TRUE(exited.wait_for(10s));
    std::lock_guard lock(mu);
    EXPECT_EQ(printed, c.line);
    EXPECT_EQ(status, 128 + c.second);
  }
}

TEST(StopSignals, WatchEndsQuietlyWhenShutdownFinishesFirst) {
  std::atomic<bool> exited{false};
  StopSignals signals;
  ::kill(::getpid(), SIGTERM);
  EXPECT_EQ(signals.wait_first(), SIGTERM);
  signals.watch_for_second({{}, [](const std::string&) {}, [&](int) { exited = true; }});
  signals.end_watch();
  signals.end_watch();
  EXPECT_FALSE(exited);
}

}  // namespace
}  // namespace qa
