// The start-up's signal thread is ended by a stop request of our own, on every platform
// (Windows: through the same queue as the console's events).
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include "backend/runtime/stop_signals.h"
#include "core/event.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;

TEST(StopSignalsWake, AWaitingThreadIsWokenWithSigterm) {
  StopSignals signals;  // before any thread of this test
  std::atomic<int> got{0};
  Event returned;
  OwnedThreads waiter;
  waiter.start("waiter", [&] {
    got = signals.wait_first();
    returned.set();
  });
  signals.wake();
  EXPECT_TRUE(returned.wait_for(test::scaled(10s)));
  waiter.join_all();
  EXPECT_EQ(got.load(), SIGTERM);
}

}  // namespace
}  // namespace qa
