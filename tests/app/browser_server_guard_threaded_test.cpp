// Browser mode under load that must not starve the page: slow peers that never finish
// their requests, and calls that hang on the cloud.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/browser_server_fixture.h"
#include "core/event.h"
#include "support/loopback_client.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class BrowserServerGuardTest : public test::BrowserServerFixture {
 protected:
  BrowserServerGuardTest() {
    dispatcher_.add({"get_app_version", {}, [](const std::vector<Json>&) {
                       return Json{{"success", true}, {"version", "1.2.1"}};
                     }});
  }

  // One call as a page makes it, on a connection of its own; whether it was answered
  // within limit.
  bool answered_within(const std::string& op, milliseconds limit) {
    test::LoopbackClient client(server_->port());
    const std::optional<test::HttpReply> r = client.request(
        "POST", "/api/call/" + op, {{std::string(kSessionHeader), secret_}}, "[]", limit);
    return r && r->status == 200 && parse_json(r->body).value_or(Json())["ok"] == true;
  }
};

TEST_F(BrowserServerGuardTest, HundredSlowPeersLeaveACallAnswered) {
  BrowserServerLimits limits;
  // Longer than the attack: the cap on strangers has to do the work, not the deadline.
  limits.head_deadline = seconds(60);
  // Fewer places than peers: without the cap, they would take every one.
  limits.max_connections = 64;
  limits.stranger_grace = milliseconds(200);
  start(limits);

  constexpr int kPeers = 100;
  std::vector<std::unique_ptr<test::LoopbackClient>> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<test::LoopbackClient>(server_->port()));
    peers.back()->send_raw("GET / HTTP/1.1\r\n");
  }
  Event done;
  // Each peer sends one more header line every 100 ms and never ends its head.
  std::thread drip([&] {
    while (!done.wait_for(milliseconds(100))) {
      for (auto& p : peers) p->send_raw("X-Slow: 1\r\n");
    }
  });
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(answered_within("get_app_version", test::scaled(seconds(10)))) << i;
    done.wait_for(milliseconds(200));
  }
  done.set();
  drip.join();
}

// More new connections at once than the cap on strangers allows, none of which has
// spoken yet, as when many calls start together on a busy machine: within their grace
// every one is heard; past it, the oldest over the cap are closed.
TEST_F(BrowserServerGuardTest, ABurstOfNewConnectionsIsHeardWithinItsGrace) {
  constexpr std::size_t kBurst = 40;
  const struct {
    milliseconds grace;
    std::size_t closed;  // the oldest ones
    // The call below comes as a stranger too: past the grace, it may take the place of
    // one more of them before it shows the secret.
    std::size_t maybe_closed;
  } cases[] = {{test::scaled(seconds(30)), 0, 0}, {milliseconds(100), kBurst - 32, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grace.count());
    BrowserServerLimits limits;
    limits.head_deadline = seconds(600);
    limits.stranger_grace = c.grace;
    ASSERT_EQ(limits.max_strangers, 32u);
    start(limits);
    std::vector<std::unique_ptr<test::LoopbackClient>> burst;
    for (std::size_t i = 0; i < kBurst; ++i)
      burst.push_back(std::make_unique<test::LoopbackClient>(server_->port()));
    // Accepted after them: once it is answered, the server has taken every one.
    ASSERT_TRUE(answered_within("get_app_version", test::scaled(seconds(10))));
    for (std::size_t i = 0; i < kBurst; ++i) {
      if (i < c.closed) {
        EXPECT_TRUE(burst[i]->wait_closed(test::scaled(seconds(10)))) << i;
        continue;
      }
      if (i < c.closed + c.maybe_closed) continue;
      const std::optional<test::HttpReply> r = burst[i]->request(
          "POST", "/api/call/get_app_version", {{std::string(kSessionHeader), secret_}}, "[]",
          test::scaled(seconds(10)));
      EXPECT_TRUE(r && r->status == 200) << i;
    }
  }
}

TEST_F(BrowserServerGuardTest, AHeadThatNeverEndsIsCutOffAtItsDeadline) {
  BrowserServerLimits limits;
  limits.head_deadline = milliseconds(300);
  limits.body_deadline = milliseconds(300);
  start(limits);
  test::LoopbackClient slow(server_->port());
  slow.send_raw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  EXPECT_TRUE(slow.wait_closed(test::scaled(seconds(10))));
  // A body announced and never sent, the same.
  test::LoopbackClient short_body(server_->port());
  short_body.send_raw("POST /api/call/get_app_version HTTP/1.1\r\nContent-Length: 10\r\n\r\n[");
  EXPECT_TRUE(short_body.wait_closed(test::scaled(seconds(10))));
}

TEST_F(BrowserServerGuardTest, CallsHungOnTheCloudLeaveLocalOperationsAnswered) {
  constexpr int kHung = 40;
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  bool release = false;
  dispatcher_.add({"get_reports", {}, [&](const std::vector<Json>&) {
                     std::unique_lock lock(mu);
                     ++inside;
                     cv.notify_all();
                     cv.wait(lock, [&] { return release; });
                     return Json{{"success", true}};
                   }});
  BrowserServerLimits limits;
  start(limits);

  std::atomic<int> answered{0};
  std::vector<std::thread> hung;
  for (int i = 0; i < kHung; ++i) {
    hung.emplace_back([&] {
      if (answered_within("get_reports", test::scaled(seconds(60)))) ++answered;
    });
  }
  {
    // Every worker for cloud-bound calls is taken, the rest of the calls wait.
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, test::scaled(seconds(30)),
                            [&] { return inside == limits.cloud_workers; }));
  }
  // Starved, it would wait for the hung calls, which go on until released.
  EXPECT_TRUE(answered_within("get_app_version", test::scaled(seconds(10))));
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  for (auto& t : hung) t.join();
  EXPECT_EQ(answered.load(), kHung);
}

}  // namespace
}  // namespace qa
