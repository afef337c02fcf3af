#include "api/desktop_api/delayed_calls.h"
#include "support/time_scale.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qa {
namespace {

TEST(DelayedCalls, RunsEachCallOnceAfterItsDelay) {
  Event ran;
  std::atomic<int> count{0};
  DelayedCalls calls;
  calls.run_after(std::chrono::milliseconds(1), [&] {
    ++count;
    ran.set();
  });
  ASSERT_TRUE(ran.wait_for(test::scaled(std::chrono::seconds(10))));
  calls.cancel_all();
  EXPECT_EQ(count.load(), 1);
}

TEST(DelayedCalls, CancelDropsCallsThatHaveNotStarted) {
  std::atomic<int> count{0};
  {
    DelayedCalls calls;
    for (int i = 0; i < 3; ++i) calls.run_after(std::chrono::hours(1), [&] { ++count; });
  }
  EXPECT_EQ(count.load(), 0);
  DelayedCalls calls;
  calls.cancel_all();
  calls.run_after(std::chrono::milliseconds(0), [&] { ++count; });
  calls.cancel_all();
  EXPECT_EQ(count.load(), 0);
}

}  // namespace
}  // namespace qa
