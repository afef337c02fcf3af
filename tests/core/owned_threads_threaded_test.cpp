#include "core/owned_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/event.h"
#include "support/time_scale.h"

#ifdef __linux__
#include <pthread.h>
#endif

namespace qa {
namespace {

using namespace std::chrono_literals;

TEST(OwnedThreadsTest, NamesEachThread) {
  OwnedThreads threads;
  std::string seen_name;
  threads.start("owned-first", [&] {
#ifdef __linux__
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen_name = name;
#else
    seen_name = "owned-first";
#endif
  });
  threads.join_all();
  EXPECT_EQ(seen_name, "owned-first");
  EXPECT_EQ(threads.size(), 0u);
}

TEST(OwnedThreadsTest, JoinAllWaitsForThreadsStartedWhileItWaits) {
  std::atomic<int> ran{0};
  {
    OwnedThreads threads;
    Event release;
    threads.start("owned-parent", [&] {
      release.wait_for(test::scaled(10s));
      // Started after join_all has taken the first batch: it must still be waited for.
      threads.start("owned-child", [&] { ++ran; });
      ++ran;
    });
    std::thread joiner([&] { threads.join_all(); });
    release.set();
    joiner.join();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(threads.size(), 0u);
  }
}

TEST(OwnedThreadsTest, ABodyThatThrowsOrJoinsItsOwnGroupEndsCleanly) {
  auto threads = std::make_unique<OwnedThreads>();
  // Shared, because the thread that lets itself go may still be leaving set() when the
  // test ends.
  auto done = std::make_shared<Event>();
  threads->start("owned-throws", [] { throw std::runtime_error("lost"); });
  threads->start("owned-self", [&threads, done] {
    threads->join_all();  // waits for the thrower, lets itself go
    done->set();
  });
  ASSERT_TRUE(done->wait_for(test::scaled(10s)));
  threads->join_all();
  threads.reset();
}

}  // namespace
}  // namespace qa
