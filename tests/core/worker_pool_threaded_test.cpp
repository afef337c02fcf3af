#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/event.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPoolTest, RunsJobsAndReportsOutcomes) {
  std::atomic<int> completed{0}, failed{0};
  Event done;
  std::atomic<int> finished{0};
  WorkerPool pool("test", 2);  // declared last: joined before what its jobs use goes away
  auto on_done = [&](JobOutcome o) {
    (o == JobOutcome::completed ? completed : failed)++;
    if (++finished == 4) done.set();
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit([] {}, on_done));
  ASSERT_TRUE(pool.submit([] { throw std::runtime_error("x"); }, on_done));
  ASSERT_TRUE(done.wait_for(test::scaled(10s)));
  EXPECT_EQ(completed, 3);
  EXPECT_EQ(failed, 1);
}

TEST(WorkerPoolTest, ShutdownCancelsQueuedAndLetsRunningFinish) {
  auto pool = std::make_unique<WorkerPool>("test", 1);
  Event started, release;
  std::atomic<bool> ran_first{false};
  std::atomic<int> cancelled{0};
  pool->submit([&] {
    started.set();
    release.wait_for(test::scaled(10s));
    ran_first = true;
  });
  pool->submit([] {}, [&](JobOutcome o) { cancelled += o == JobOutcome::cancelled; });
  ASSERT_TRUE(started.wait_for(test::scaled(10s)));
  pool->shutdown();  // must not wait for the running job
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(pool->submit([] {}));
  release.set();
  pool.reset();  // joins
  EXPECT_TRUE(ran_first);
}

TEST(EventTest, WaitForTimesOutAndWakes) {
  Event e;
  EXPECT_FALSE(e.wait_for(10ms));
  std::thread t([&] { e.set(); });
  EXPECT_TRUE(e.wait_for(test::scaled(10s)));
  t.join();
  e.clear();
  EXPECT_FALSE(e.is_set());
}

}  // namespace
}  // namespace qa
