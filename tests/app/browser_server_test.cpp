// Browser mode's server over real loopback HTTP: who gets in, what it serves, how calls
// are answered.

#include <atomic>

#include "app/browser_server_fixture.h"
#include "core/socket.h"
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

TEST_F(BrowserServerTest, CallsNeedThePagesSecretWhileItsFilesNeedNone) {
  start();
  const std::string wrong(64, 'a');
  const std::pair<std::string, httplib::Headers> refused[] = {
      {"none", {}},
      {"empty", {{std::string(kSessionHeader), ""}}},
      {"wrong", {{std::string(kSessionHeader), wrong}}},
      {"longer", {{std::string(kSessionHeader), secret_ + "0"}}},
      {"as a cookie", {{"Cookie", "qa_session=" + secret_}}},
      {"in the address", {}},
  };
  for (const auto& [what, headers] : refused) {
    const std::string target =
        what == "in the address" ? "/api/call/echo?session=" + secret_ : "/api/call/echo";
    EXPECT_EQ(post(target, "[1]", headers).status, 403) << what;
  }
  EXPECT_EQ(post("/api/call/echo", "[1]", session()).status, 200);
  // The page and its files hold no secret: they need none, and nothing sets a cookie.
  for (const char* target : {"/", "/index.html", "/assets/app.js"}) {
    const test::Reply r = get(target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.header("Set-Cookie"), "") << target;
    EXPECT_EQ(test::page_secret(r.body), "") << target;
  }
}

TEST_F(BrowserServerTest, ALaunchAddressOpensOncePromptlyAndEachPageGetsItsOwnSecret) {
  start();
  const std::string spent = launch_target();
  const test::Reply first = get(spent);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.header("Cache-Control"), "no-store");
  EXPECT_EQ(first.header("Set-Cookie"), "");
  const std::string secret = test::page_secret(first.body);
  // The secret comes before the bridge, which takes it away before any page script runs.
  EXPECT_LT(first.body.find("qa-session"), first.body.find("<script>"));

  const std::string late = launch_target();
  clock_.advance(kLaunchCodeLife);
  const std::pair<std::string, std::string> dead[] = {
      {"reused", spent},
      {"too old", late},
      {"never given", "/?launch=" + std::string(32, '0')},
      {"empty", "/?launch="},
  };
  for (const auto& [what, target] : dead) {
    const test::Reply r = get(target);
    EXPECT_EQ(r.status, what == "empty" ? 200 : 403) << what;
    EXPECT_EQ(test::page_secret(r.body), "") << what;
    if (r.status == 403) {
      EXPECT_NE(r.body.find("此地址已失效"), std::string::npos) << what;
    }
  }

  const std::string other = open_page();
  EXPECT_EQ(other.size(), 64u);
  EXPECT_NE(other, secret);
  EXPECT_NE(other, secret_);
  for (const std::string& s : {secret, other, secret_}) {
    EXPECT_EQ(post("/api/call/echo", "[1]", {{std::string(kSessionHeader), s}}).status, 200);
  }
}

TEST_F(BrowserServerTest, NoPageMayFrameOursAndOnlyOurScriptsRun) {
  write_file(dist() / "assets" / "app.js.br", "brotli bytes");
  start();
  const test::Reply page = get("/");
  const std::size_t open = page.body.find("<script>") + 8;
  const std::string inline_script = page.body.substr(open, page.body.find("</script>") - open);
  const std::string policy = page_security_policy(inline_script, server_->port());
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);

  const test::Reply script = get("/assets/app.js");
  const test::Reply packed = get("/assets/app.js", {{"Accept-Encoding", "gzip, br;q=1"}});
  const test::Reply answer = post("/api/call/echo", "[1]", session());
  const test::Reply refused = post("/api/call/echo", "[1]");
  const test::Reply missing = get("/missing.js");
  for (const test::Reply* r : {&page, &script, &packed, &answer, &refused, &missing}) {
    EXPECT_EQ(r->header("Content-Security-Policy"), policy) << r->status << r->body;
    EXPECT_EQ(r->header("X-Frame-Options"), "DENY");
    EXPECT_EQ(r->header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r->header("Referrer-Policy"), "no-referrer");
  }
  EXPECT_EQ(page.header("Cache-Control"), "no-store");
  EXPECT_EQ(answer.header("Cache-Control"), "no-store");
  EXPECT_EQ(script.header("Cache-Control"), "public, max-age=31536000, immutable");
  // Compressed once at build time; nothing is compressed per request.
  EXPECT_EQ(script.body, "console.log(1)");
  EXPECT_EQ(packed.body, "brotli bytes");
  EXPECT_EQ(packed.header("Content-Encoding"), "br");
  EXPECT_EQ(answer.header("Content-Encoding"), "");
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
    httplib::Headers with_secret = headers;
    with_secret.insert(*session().begin());
    EXPECT_EQ(get("/", with_secret).status, status) << headers.begin()->second;
    EXPECT_EQ(post("/api/call/echo", "[1]", with_secret).status, status) << headers.begin()->second;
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
    const test::Reply r = get(target);
    EXPECT_TRUE(r.status == 403 || r.status == 404 || r.status == 400) << target << " " << r.status;
    EXPECT_EQ(r.body.find("top secret"), std::string::npos) << target;
  }
  EXPECT_EQ(get("/missing.html").status, 404);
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
  const std::string oversized(std::size_t{64} << 20, ' ');
  const test::Reply r = post("/api/call/size", oversized + " ", session());
  EXPECT_EQ(r.status, 413);
}

TEST_F(BrowserServerTest, APortInUseIsRefusedEvenToASecondCopy) {
  start();
  BrowserServer second(*open_site_root(dist()), dispatcher_, clock_);
  EXPECT_FALSE(second.bind(server_->port()));

  std::uint16_t port = 0;
  const net::SocketHandle fd = net::listen_loopback(0, 1, port);
  BrowserServer third(*open_site_root(dist()), dispatcher_, clock_);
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
  EXPECT_TRUE(engine().stop_event().is_set());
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
