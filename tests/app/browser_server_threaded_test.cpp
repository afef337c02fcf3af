// Many calls at once over loopback: they run side by side on the server's workers and
// each answer reaches its own caller.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/browser_server_fixture.h"
#include "support/time_scale.h"

// The system's HTTP library is not built for ThreadSanitizer, so its own
// synchronisation (its function-local statics among it) is invisible: what it does
// inside is not judged here, everything of ours still is.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}

namespace qa {
namespace {

class BrowserServerThreadedTest : public test::BrowserServerFixture {};

TEST_F(BrowserServerThreadedTest, HundredConcurrentCallsAreAllAnsweredEachToItsCaller) {
  constexpr int kCalls = 100;
  constexpr int kTogether = 8;  // calls that must be inside the API at the same time
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  bool met = false;
  dispatcher_.add({"echo", {{"value", std::nullopt}}, [&](const std::vector<Json>& a) {
                     std::unique_lock lock(mu);
                     if (++inside >= kTogether) met = true;
                     cv.notify_all();
                     // Generous: only a server that runs calls one by one would wait it out.
                     cv.wait_for(lock, test::scaled(std::chrono::seconds(30)), [&] { return met; });
                     --inside;
                     return a[0];
                   }});
  start();

  std::vector<Json> answers(kCalls);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCalls; ++i) {
    callers.emplace_back([this, i, &answers] {
      answers[i] = call("echo", concat({"[", std::to_string(i), "]"}));
    });
  }
  for (auto& t : callers) t.join();

  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(met);
  }
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(answers[i], (Json{{"ok", true}, {"result", i}})) << i;
  }
}

}  // namespace
}  // namespace qa
