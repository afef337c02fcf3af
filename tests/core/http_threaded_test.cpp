#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/http.h"
#include "support/scripted_server.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;

TEST(HttpThreaded, OverlappingCallsOnOneSessionEachGetTheirOwnAnswer) {
  test::TrustTestCa trust;
  test::ScriptedServer server;
  server.set_handler([](const test::Request& req) {
    test::Response r = test::Response::json(200, req.method + " " + req.raw_query + " " + req.body);
    if (req.path == "/login") r.headers = {{"Set-Cookie", "sid=s1; Path=/"}};
    return r;
  });
  HttpSession session;
  ASSERT_TRUE(session.post_json(server.url("/login"), "{}", test::scaled(10s)).transport_ok());

  constexpr int kThreads = 12;
  constexpr int kCalls = 25;
  std::atomic<int> wrong{0};
  std::atomic<int> without_cookie{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        std::string id = std::to_string(t) + "-" + std::to_string(i);
        HttpResponse r = i % 2 == 0
                             ? session.get(server.url("/get"), {{"id", id}}, test::scaled(10s))
                             : session.post_json(server.url("/post"), "{\"id\":\"" + id + "\"}",
                                                 test::scaled(10s));
        std::string want = i % 2 == 0 ? "GET id=" + id + " " : "POST  {\"id\":\"" + id + "\"}";
        if (!r.transport_ok() || r.status != 200 || r.body != want) ++wrong;
      }
    });
  }
  std::thread downloader([&] {
    for (int i = 0; i < 5; ++i) {
      std::size_t bytes = 0;
      DownloadResult d = session.download(
          server.url("/file"),
          [&](const char*, std::size_t n) {
            bytes += n;
            return true;
          },
          [](std::uint64_t, std::uint64_t) {}, test::scaled(10s));
      if (!d.error.empty()) ++wrong;
    }
  });
  for (auto& th : threads) th.join();
  downloader.join();

  EXPECT_EQ(wrong, 0);
  for (const auto& req : server.requests()) {
    if (req.path != "/login" && req.header("Cookie") != "sid=s1") ++without_cookie;
  }
  EXPECT_EQ(without_cookie, 0);
  EXPECT_EQ(server.request_count(), 1u + kThreads * kCalls + 5u);
  EXPECT_LT(server.connection_count(), server.request_count());
}

}  // namespace
}  // namespace qa
