#include "core/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "core/event.h"
#include "support/eventually.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;
using test::eventually;

// The queue on a fake clock that only the test moves; it looks at the clock every
// millisecond of real time.
struct QueueHarness {
  FakeClock clock{*from_local(2025, 3, 1, 9, 0, 0)};
  std::mutex mu;
  std::vector<std::string> ran;
  TimerQueue queue{"timers-test", clock, 1ms};

  TimerQueue::Task note(const std::string& what) {
    return [this, what] {
      std::lock_guard lock(mu);
      ran.push_back(what);
    };
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mu);
    return ran;
  }
  // Waits until `what` has run: whatever the queue runs in order before it has run too.
  bool reached(const std::string& what) {
    return eventually([&] {
      const auto s = seen();
      return std::find(s.begin(), s.end(), what) != s.end();
    });
  }
  // Moves the clock on by d and waits until everything due by then has run.
  bool ran_all_due_after(std::chrono::milliseconds d) {
    clock.advance(d);
    queue.after(0ms, note("marker"));
    return reached("marker");
  }
};

TEST(TimerQueue, RunsTasksInOrderOfDueTimeThenOfScheduling) {
  QueueHarness h;
  h.queue.after(30min, h.note("30 min"));
  h.queue.after(10min, h.note("10 min a"));
  h.queue.at(h.clock.now() + 20min, h.note("20 min"));
  h.queue.after(10min, h.note("10 min b"));
  h.queue.after(2h, h.note("2 h"));
  ASSERT_TRUE(h.ran_all_due_after(1h));
  // The two hours are not up on the clock, however long the test has taken.
  EXPECT_EQ(h.seen(),
            (std::vector<std::string>{"10 min a", "10 min b", "20 min", "30 min", "marker"}));
}

TEST(TimerQueue, RepeatsAPeriodAfterTheEndOfEachRunUntilCancelled) {
  QueueHarness h;
  std::atomic<int> runs{0};
  const TimerQueue::Id id = h.queue.every(5min, 1min, [&] { ++runs; });
  h.queue.after(4min, h.note("before the first"));
  h.clock.advance(4min);
  ASSERT_TRUE(h.reached("before the first"));
  EXPECT_EQ(runs, 0);
  for (int i = 1; i <= 3; ++i) {
    h.clock.advance(1min);
    ASSERT_TRUE(eventually([&] { return runs == i; })) << i;
  }
  EXPECT_TRUE(h.queue.cancel(id));
  EXPECT_FALSE(h.queue.cancel(id));
  ASSERT_TRUE(h.ran_all_due_after(1h));
  EXPECT_EQ(runs, 3);
}

TEST(TimerQueue, ATaskCancelsItselfOrSchedulesAnother) {
  QueueHarness h;
  std::atomic<int> runs{0};
  std::atomic<TimerQueue::Id> self{0};
  Event scheduled;
  self = h.queue.every(0ms, 1min, [&] {
    scheduled.wait();  // the id is stored before the first run looks at it
    if (++runs == 2) {
      EXPECT_TRUE(h.queue.cancel(self));
      h.queue.after(1min, h.note("scheduled by the task"));
    }
  });
  scheduled.set();
  ASSERT_TRUE(eventually([&] { return runs == 1; }));
  h.clock.advance(1min);
  ASSERT_TRUE(eventually([&] { return runs == 2; }));
  h.clock.advance(1min);
  ASSERT_TRUE(h.reached("scheduled by the task"));
  ASSERT_TRUE(h.ran_all_due_after(1h));
  EXPECT_EQ(runs, 2);
}

TEST(TimerQueue, CancelledAndFailingTasksLeaveTheOthersRunning) {
  QueueHarness h;
  const TimerQueue::Id dropped = h.queue.after(1min, h.note("cancelled"));
  h.queue.after(1min, [] { throw std::runtime_error("boom"); });
  h.queue.after(2min, h.note("after the failure"));
  EXPECT_TRUE(h.queue.cancel(dropped));
  EXPECT_FALSE(h.queue.cancel(0));
  h.clock.advance(2min);
  ASSERT_TRUE(h.reached("after the failure"));
  EXPECT_EQ(h.seen(), std::vector<std::string>{"after the failure"});
}

TEST(TimerQueue, ShutdownWaitsForTheRunningTaskAndDropsTheRest) {
  QueueHarness h;
  Event started, release;
  std::atomic<bool> finished{false};
  h.queue.after(0ms, [&] {
    started.set();
    release.wait();
    finished = true;
  });
  h.queue.after(0ms, h.note("queued behind"));
  h.queue.every(1min, 1min, h.note("repeating"));
  ASSERT_TRUE(started.wait_for(test::scaled(10s)));
  std::atomic<bool> shut{false};
  OwnedThreads stopper;
  stopper.start("stopper", [&] {
    h.queue.shutdown();
    shut = true;
  });
  // Shutdown has begun once nothing more is taken.
  ASSERT_TRUE(eventually([&] { return h.queue.after(0ms, h.note("too late")) == 0; }));
  EXPECT_FALSE(shut);
  release.set();
  stopper.join_all();
  EXPECT_TRUE(finished);
  h.clock.advance(1h);
  h.queue.shutdown();
  EXPECT_TRUE(h.seen().empty());
}

TEST(TimerQueue, ShutdownFromATaskEndsTheQueue) {
  QueueHarness h;
  h.queue.after(0ms, [&] {
    h.queue.shutdown();
    h.note("after shutdown")();
  });
  ASSERT_TRUE(h.reached("after shutdown"));
  EXPECT_EQ(h.queue.after(0ms, h.note("too late")), 0u);
}

}  // namespace
}  // namespace qa
