// Browser mode's server over real loopback HTTP: who gets in, what it serves, how calls
// are answered.

#include <atomic>

#include "app/browser_server_fixture.h"
#include "common/socket.h"
#include "support/api_fixture.h"

namespace qa {
namespace {

class BrowserServerTest : public test::BrowserServerFixture {
 protected:
  BrowserServerTest() {
    dispatcher_.add({"echo",
                     {{"value", std::nullopt}, {"extra", Json("default")}},
                     [](const std::vector<Json>& a) {
                       return Json{{"echo", a[0]}, {"extra", a[1]}};
                     }});
    dispatcher_.add({"size", {{"text", std::nullopt}}, [](const std::vector<Json>& a) {
                       return Json(a[0].get<std::string>().size());
                     }});
    dispatcher_.add({"broken", {}, [](const std::vector<Json>&) -> Json {
                       throw std::runtime_error("磁盘已满");
                     }});
  }
};

TEST_F(BrowserServerTest, NothingAnswersWithoutTheToken) {
  start();
  const std::string wrong = std::string(test::kTestToken, 63) + "0";
  const std::pair<std::string, httplib::Headers> cases[] = {
      {"/", {}},
      {"/assets/app.js", {}},
      {"/?token=", {}},
      {"/?token=" + wrong, {}},
      {"/?token=" + std::string(test::kTestToken) + "0", {}},
      {"/", {{"Cookie", "qa_token=" + wrong}}},
      {"/", {{"Cookie", "qa_token="}}},
      {"/", {{"Cookie", std::string("xqa_token=") + test::kTestToken}}},
  };
  for (const auto& [target, headers] : cases) {
    const test::Reply r = get(target, headers);
    EXPECT_EQ(r.status, 403) << target;
    EXPECT_EQ(r.header("Set-Cookie"), "") << target;
  }
  EXPECT_EQ(post("/api/call/echo", "[1]").status, 403);
  EXPECT_EQ(post("/api/call/echo?token=" + wrong, "[1]").status, 403);
}

TEST_F(BrowserServerTest, TheTokenBecomesACookieAndLeavesTheAddress) {
  start();
  const test::Reply first = get(std::string("/?token=") + test::kTestToken);
  EXPECT_EQ(first.status, 303);
  EXPECT_EQ(first.header("Location"), "/");
  EXPECT_EQ(first.header("Set-Cookie"),
            std::string("qa_token=") + test::kTestToken + "; Path=/; HttpOnly; SameSite=Strict");

  const test::Reply page =
      get("/", {{"Cookie", std::string("theme=dark; qa_token=") + test::kTestToken + "; other=1"}});
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  // The bridge comes first in the head, before the page's own script.
  const std::size_t head = page.body.find("<HEAD lang=\"zh\">");
  const std::size_t bridge = page.body.find("<script>(function (config)");
  const std::size_t own = page.body.find("<script src=\"/assets/app.js\">");
  ASSERT_NE(bridge, std::string::npos) << page.body;
  EXPECT_EQ(bridge, head + std::string("<HEAD lang=\"zh\">").size());
  EXPECT_LT(bridge, own);
  EXPECT_NE(page.body.find(R"("transport":"browser")"), std::string::npos);
  EXPECT_NE(page.body.find(R"("ops":["echo","size","broken"])"), std::string::npos);
  // The page never sees the secret: the cookie carries it.
  EXPECT_EQ(page.body.find(test::kTestToken), std::string::npos);

  const test::Reply script = get("/assets/app.js", cookie());
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(script.body, "console.log(1)");
  // A call may carry the token in its address instead of the cookie.
  EXPECT_EQ(post(std::string("/api/call/echo?token=") + test::kTestToken, "[1]").status, 200);
}

TEST_F(BrowserServerTest, RefusesOtherHostsAndForeignOrigins) {
  start();
  const std::string port = std::to_string(server_->port());
  const std::pair<httplib::Headers, int> cases[] = {
      {{{"Host", "localhost:" + port}}, 200},
      {{{"Host", "evil.example:" + port}}, 403},
      {{{"Host", "127.0.0.1"}}, 403},
      {{{"Host", "127.0.0.1:1"}}, 403},
      {{{"Host", "localhost.evil.example:" + port}}, 403},
      {{{"Host", "127.0.0.1:" + port + ".evil.example"}}, 403},
      {{{"Host", ""}}, 403},
      {{{"Origin", "http://127.0.0.1:" + port}}, 200},
      {{{"Origin", "http://localhost:" + port}}, 200},
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "null"}}, 403},
      {{{"Origin", "https://127.0.0.1:" + port}}, 403},
      {{{"Origin", "http://127.0.0.1:1"}}, 403},
  };
  for (const auto& [headers, status] : cases) {
    httplib::Headers with_cookie = headers;
    with_cookie.insert(*cookie().begin());
    EXPECT_EQ(get("/", with_cookie).status, status) << headers.begin()->second;
    EXPECT_EQ(post("/api/call/echo", "[1]", with_cookie).status, status) << headers.begin()->second;
  }
  // A preflight gets no CORS answer either (the fixture checks every answer's headers).
  const test::Reply preflight =
      send("OPTIONS", "/api/call/echo",
           {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}}, "");
  EXPECT_EQ(preflight.status, 403);
}

TEST_F(BrowserServerTest, ServesNothingFromOutsideTheFrontEnd) {
  test::try_symlink(dir_.path() / "secret.txt", dist() / "leak.txt");
  start();
  const char* targets[] = {
      "/../secret.txt",       "/%2e%2e/secret.txt", "/assets/..%2f..%2fsecret.txt",
      "/%2E%2E%2Fsecret.txt", "/..%5csecret.txt",   "/leak.txt",
      "//secret.txt",         "/missing.html",      "/assets/",
      "/index.html%00.txt",
  };
  for (const char* target : targets) {
    const test::Reply r = get(target, cookie());
    EXPECT_TRUE(r.status == 403 || r.status == 404 || r.status == 400) << target << " " << r.status;
    EXPECT_EQ(r.body.find("top secret"), std::string::npos) << target;
  }
  EXPECT_EQ(get("/missing.html", cookie()).status, 404);
}

TEST_F(BrowserServerTest, CallsAnswerResultOrError) {
  start();
  EXPECT_EQ(call("echo", "[5]"),
            (Json{{"ok", true}, {"result", {{"echo", 5}, {"extra", "default"}}}}));
  EXPECT_EQ(call("echo", R"({"value": "日报", "extra": 2})"),
            (Json{{"ok", true}, {"result", {{"echo", "日报"}, {"extra", 2}}}}));
  struct Case {
    const char* op;
    const char* body;
    const char* error;
  };
  const Case failures[] = {
      {"no_such_op", "[]", nullptr},  {"echo", "[]", nullptr},
      {"echo", "[1, 2, 3]", nullptr}, {"echo", "[1", "请求内容不是有效的 JSON"},
      {"broken", "", "磁盘已满"},     {"echo%3Bx", "[1]", nullptr},
  };
  for (const Case& c : failures) {
    const Json answer = call(c.op, c.body);
    EXPECT_EQ(answer["ok"], false) << c.op << " " << c.body;
    ASSERT_TRUE(answer["error"].is_string()) << answer.dump();
    EXPECT_FALSE(answer["error"].get<std::string>().empty());
    if (c.error != nullptr) {
      EXPECT_NE(answer["error"].get<std::string>().find(c.error), std::string::npos);
    }
  }
}

TEST_F(BrowserServerTest, BodiesAreBoundedAt64MiB) {
  start();
  // A PDF of several megabytes goes through whole.
  const std::string pdf(8u << 20, 'A');
  EXPECT_EQ(call("size", "[\"" + pdf + "\"]"), (Json{{"ok", true}, {"result", pdf.size()}}));
#ifdef _WIN32
  GTEST_SKIP() << "the 413 needs Linux: Winsock resets a connection closed with an upload "
                  "unread, and the reset can reach the client before the answer does";
#endif
  const std::string oversized(std::size_t{64} << 20, ' ');
  const test::Reply r = post("/api/call/size", oversized + " ", {*cookie().begin()});
  EXPECT_EQ(r.status, 413);
}

TEST_F(BrowserServerTest, APortInUseIsRefusedEvenToASecondCopy) {
  start();
  BrowserServer second(*open_site_root(dist()), dispatcher_, test::kTestToken);
  EXPECT_FALSE(second.bind(server_->port()));

  std::uint16_t port = 0;
  const net::SocketHandle fd = net::listen_loopback(0, 1, port);
  BrowserServer third(*open_site_root(dist()), dispatcher_, test::kTestToken);
  EXPECT_FALSE(third.bind(port));
  net::close_socket(fd);
}

// The API's window operations over the browser's stand-in window.
class BrowserWindowTest : public test::ApiFixture {};

TEST_F(BrowserWindowTest, QuitAnswersAndEndsTheRunOnceWhileWindowOperationsDoNothing) {
  DesktopWebApi& api = make_api();
  std::atomic<int> destroyed{0};
  BrowserWindow window([&destroyed] { ++destroyed; });
  api.set_window(&window);

  call("show_window");
  call("open_logs_view");
  EXPECT_EQ(call("select_pdf_save_path", Json::array({"日报.pdf"}))["success"], false);
  EXPECT_FALSE(api.handle_window_closing());
  EXPECT_EQ(destroyed.load(), 0);

  EXPECT_EQ(call("quit_app"), (Json{{"ok", true}}));
  EXPECT_EQ(call("quit_app"), (Json{{"ok", true}}));
  window.destroy();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_TRUE(recorder_.called("shutdown"));
  api.set_window(nullptr);
}

TEST(BrowserTokenTest, IsThirtyTwoFreshRandomBytesInHex) {
  const std::string a = new_browser_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, new_browser_token());
}

}  // namespace
}  // namespace qa
