#include "core/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "core/crypto.h"
#include "core/socket.h"
#include "core/text.h"
#include "support/scripted_server.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;
using test::Response;
using ::testing::HasSubstr;

const Timeout kTimeout = test::scaled(10s);

// The Cookie header's pairs, in no particular order.
std::set<std::string> cookies_of(const test::Request& req) {
  std::set<std::string> out;
  for (const std::string& part : split(req.header("Cookie"), ';')) {
    std::string t = trim(part);
    if (!t.empty()) out.insert(t);
  }
  return out;
}

TEST(UrlEncode, KeepsUnreservedAndEncodesTheRestAsUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},         {"a b", "a%20b"}, {"中文", "%E4%B8%AD%E6%96%87"},
      {"&=+?/#%", "%26%3D%2B%3F%2F%23%25"}, {"", ""},         {std::string("\0\xff", 2), "%00%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_encode(c.in), c.out) << c.in;
}

TEST(BuildUrl, KeepsOrderAndEmptyValues) {
  EXPECT_EQ(build_url("https://h/p", {}), "https://h/p");
  EXPECT_EQ(build_url("https://h/p", {{"b", "2"}, {"a", ""}, {"c d", "x&y=z"}}),
            "https://h/p?b=2&a=&c%20d=x%26y%3Dz");
  EXPECT_EQ(build_url("https://h/p?x=1", {{"y", "2"}}), "https://h/p?x=1&y=2");
}

class HttpTest : public ::testing::Test {
 protected:
  test::TrustTestCa trust_;
  test::ScriptedServer server_;
  HttpSession session_;
};

TEST_F(HttpTest, PostJsonSendsTheBodyAsGivenWithOnlyTheJsonContentType) {
  // Large enough that curl would ask for 100-continue if left to itself.
  std::string body = "{\"名\": \"值\",\n \"pad\": \"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
  server_.push(Response::json(200, R"({"success":true})"));
  HttpResponse r = session_.post_json(server_.url("/user_check.php"), body, kTimeout);
  ASSERT_TRUE(r.transport_ok()) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"success":true})");
  test::Request req = server_.last_request();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/user_check.php");
  EXPECT_EQ(req.body, body);
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  std::vector<std::string> names;
  for (const auto& [name, value] : req.headers) names.push_back(ascii_lower(name));
  EXPECT_THAT(names, ::testing::IsSubsetOf({"host", "accept", "content-type", "content-length"}));
}

TEST_F(HttpTest, GetSendsTheQueryEncodedInOrder) {
  QueryParams query = {
      {"user_phone", "138 0000"}, {"q", "中文 & = ?"}, {"empty", ""}, {"date", "2025-03-01"}};
  HttpResponse r = session_.get(server_.url("/find_device.php"), query, kTimeout);
  ASSERT_TRUE(r.transport_ok()) << r.error;
  test::Request req = server_.last_request();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/find_device.php");
  EXPECT_EQ(req.raw_query,
            "user_phone=138%200000&q=%E4%B8%AD%E6%96%87%20%26%20%3D%20%3F&empty=&date=2025-03-01");
  EXPECT_EQ(req.query(), query);
  EXPECT_EQ(req.body, "");
}

TEST_F(HttpTest, StatusAndBodyPassThrough) {
  for (int status : {200, 500, 404}) {
    std::string body = "{\"status\":" + std::to_string(status) + "}";
    server_.push(Response::json(status, body));
    HttpResponse r = session_.get(server_.url("/x"), {}, kTimeout);
    EXPECT_TRUE(r.transport_ok()) << r.error;
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, body);
  }
  server_.push(Response::json(200, ""));
  HttpResponse empty = session_.post_json(server_.url("/x"), "{}", kTimeout);
  EXPECT_TRUE(empty.transport_ok());
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
}

TEST_F(HttpTest, AReplyBodyBeyondTheLimitIsAFailureNotUnboundedMemory) {
  server_.push(Response::json(200, std::string(64 * 1024 * 1024 + 1, ' ')));
  HttpResponse r = session_.get(server_.url("/x"), {}, kTimeout);
  EXPECT_FALSE(r.transport_ok());
  EXPECT_THAT(r.error, HasSubstr("larger than 64 MiB"));
  EXPECT_LE(r.body.size(), 64u * 1024 * 1024);
}

TEST_F(HttpTest, TransportFailuresGiveCurlsTextAndNoStatus) {
  struct Case {
    const char* name;
    Response response;
  };
  Response shorter = Response::json(200, "{}");
  shorter.content_length = 100;
  Case cases[] = {
      {"no answer", test::no_answer()},
      {"closed", test::close_connection()},
      {"body shorter than announced", shorter},
  };
  for (auto& c : cases) {
    server_.push(c.response);
    // A fresh session: curl retries a request once when a reused connection drops.
    HttpSession fresh;
    HttpResponse r = fresh.post_json(server_.url("/x"), "{}", 300ms);
    EXPECT_FALSE(r.transport_ok()) << c.name;
    EXPECT_FALSE(r.error.empty()) << c.name;
    if (std::string(c.name) == "no answer") {
      EXPECT_EQ(r.status, 0);
      EXPECT_THAT(r.error, HasSubstr("timed out"));
    }
  }
  EXPECT_EQ(session_.get(server_.url("/x"), {}, kTimeout).status, 200);
}

TEST_F(HttpTest, ASlowAnswerWithinTheTimeoutArrives) {
  server_.push(test::delayed(Response::json(200, "{\"late\":true}"), 100ms));
  HttpResponse r = session_.get(server_.url("/slow"), {}, kTimeout);
  EXPECT_TRUE(r.transport_ok()) << r.error;
  EXPECT_EQ(r.body, "{\"late\":true}");
}

TEST_F(HttpTest, ADrippingServerEndsTheCallAtItsTimeoutButNotADownload) {
  // Each byte comes well within the idle limit; only the whole-call bound can end it.
  Response drip = Response::json(200, std::string(200, 'x'));
  drip.drip = 20ms;
  server_.push(drip);
  HttpResponse r = session_.get(server_.url("/drip"), {}, 300ms);
  EXPECT_THAT(r.error, HasSubstr("for the whole call"));
  EXPECT_LT(r.body.size(), 200u);

  server_.push(drip);
  HttpResponse once = http_post_once(server_.url("/drip"), "{}", {}, 300ms);
  EXPECT_THAT(once.error, HasSubstr("for the whole call"));

  Response file = Response::json(200, std::string(40, 'y'));
  file.drip = 20ms;
  server_.push(file);
  std::string got;
  DownloadResult d = session_.download(
      server_.url("/file"),
      [&](const char* data, std::size_t n) {
        got.append(data, n);
        return true;
      },
      {}, test::scaled(300ms));
  EXPECT_TRUE(d.error.empty()) << d.error;
  EXPECT_EQ(got, std::string(40, 'y'));
}

TEST_F(HttpTest, RefusedConnection) {
  std::string url;
  {
    test::ScriptedServer gone;
    url = gone.url("/x");
  }
  HttpResponse r = session_.get(url, {}, kTimeout);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpTest, CertificateOfTheTestCaIsRefusedWithoutTheBundle) {
  test::ScopedEnv no_bundle("WEXMOOR_CA_BUNDLE", std::nullopt);
  HttpResponse r = session_.get(server_.url("/x"), {}, kTimeout);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
  HttpResponse once = http_post_once(server_.url("/x"), "{}", {}, kTimeout);
  EXPECT_EQ(once.status, 0);
  EXPECT_FALSE(once.error.empty());
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(HttpTest, CookiesSetByAReplyGoBackOnLaterCallsOfTheSession) {
  Response set = Response::json(200, "{}");
  set.headers = {{"Set-Cookie", "sid=abc123; Path=/; HttpOnly"}, {"Set-Cookie", "lang=zh; Path=/"}};
  server_.push(set);
  ASSERT_TRUE(session_.post_json(server_.url("/login"), "{}", kTimeout).transport_ok());
  ASSERT_TRUE(session_.get(server_.url("/a"), {}, kTimeout).transport_ok());
  EXPECT_EQ(cookies_of(server_.last_request()), (std::set<std::string>{"sid=abc123", "lang=zh"}));

  Response drop = Response::json(200, "{}");
  drop.headers = {{"Set-Cookie", "lang=; Path=/; Max-Age=0"}};
  server_.push(drop);
  ASSERT_TRUE(session_.get(server_.url("/b"), {}, kTimeout).transport_ok());
  ASSERT_TRUE(session_.get(server_.url("/c"), {}, kTimeout).transport_ok());
  EXPECT_EQ(server_.last_request().header("Cookie"), "sid=abc123");

  HttpSession other;
  ASSERT_TRUE(other.get(server_.url("/d"), {}, kTimeout).transport_ok());
  EXPECT_EQ(server_.last_request().header("Cookie"), "");
  ASSERT_TRUE(http_post_once(server_.url("/e"), "{}", {}, kTimeout).transport_ok());
  EXPECT_EQ(server_.last_request().header("Cookie"), "");
}

TEST_F(HttpTest, SessionReusesItsConnection) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(session_.get(server_.url("/x"), {}, kTimeout).transport_ok());
  }
  EXPECT_EQ(server_.connection_count(), 1u);
}

TEST_F(HttpTest, PostOnceSendsItsHeadersOnAConnectionOfItsOwn) {
  ASSERT_TRUE(session_.get(server_.url("/warm"), {}, kTimeout).transport_ok());
  HttpResponse r = http_post_once(server_.url("/responses"), R"({"model":"m"})",
                                  {"Authorization: Bearer test-key"}, kTimeout);
  ASSERT_TRUE(r.transport_ok()) << r.error;
  EXPECT_EQ(r.status, 200);
  test::Request req = server_.last_request();
  EXPECT_EQ(req.header("Authorization"), "Bearer test-key");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, R"({"model":"m"})");
  EXPECT_EQ(server_.connection_count(), 2u);
}

struct Received {
  std::string bytes;
  std::size_t largest_chunk = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

DownloadResult fetch(HttpSession& session, const std::string& url, Received& got,
                     std::size_t stop_after = SIZE_MAX) {
  return session.download(
      url,
      [&](const char* data, std::size_t size) {
        got.bytes.append(data, size);
        got.largest_chunk = std::max(got.largest_chunk, size);
        return got.bytes.size() < stop_after;
      },
      [&](std::uint64_t received, std::uint64_t total) {
        got.progress.emplace_back(received, total);
      },
      kTimeout);
}

TEST_F(HttpTest, DownloadStreamsChunksWithProgress) {
  const std::string payload = random_bytes(300 * 1024 + 17);
  for (bool with_length : {true, false}) {
    Response file = Response::json(200, payload);
    file.content_type = "application/octet-stream";
    file.omit_length = !with_length;
    server_.push(file);
    Received got;
    DownloadResult r = fetch(session_, server_.url("/installer.exe"), got);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.bytes, payload.size());
    EXPECT_TRUE(got.bytes == payload);
    EXPECT_LE(got.largest_chunk, 64u * 1024u);
    ASSERT_FALSE(got.progress.empty());
    std::uint64_t total = with_length ? payload.size() : 0;
    EXPECT_EQ(got.progress.back(),
              (std::pair<std::uint64_t, std::uint64_t>(payload.size(), total)));
  }
}

TEST_F(HttpTest, DownloadFollowsRedirects) {
  Response moved = Response::json(302, "");
  moved.headers = {{"Location", "/files/real.exe"}};
  server_.push(moved);
  server_.push(Response::json(200, "binary"));
  Received got;
  DownloadResult r = fetch(session_, server_.url("/latest"), got);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(got.bytes, "binary");
  EXPECT_EQ(server_.last_request().path, "/files/real.exe");
}

TEST_F(HttpTest, ARedirectToPlainHttpIsNotFollowed) {
  // Where the redirect points: a listener that must see no connection.
  std::uint16_t http_port = 0;
  const net::SocketHandle http_listener = net::listen_loopback(0, 4, http_port);
  Response moved = Response::json(302, "");
  moved.headers = {{"Location", "http://127.0.0.1:" + std::to_string(http_port) + "/real.exe"}};
  server_.push(moved);
  Received got;
  DownloadResult r = fetch(session_, server_.url("/latest"), got);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(got.bytes, "");
  // Nobody knocked: a connection curl made would wait in the backlog now.
  net::set_blocking(http_listener, false);
  net::AcceptError error = net::AcceptError::none;
  const net::SocketHandle knocked = net::accept_connection(http_listener, error);
  EXPECT_EQ(knocked, net::kNoSocket);
  net::close_socket(knocked);
  net::close_socket(http_listener);
}

TEST_F(HttpTest, DownloadFailures) {
  server_.push(Response::json(404, "not here"));
  Received missing;
  DownloadResult r404 = fetch(session_, server_.url("/missing"), missing);
  EXPECT_EQ(r404.status, 404);
  EXPECT_FALSE(r404.error.empty());
  EXPECT_EQ(missing.bytes, "");

  server_.push(Response::json(200, std::string(200 * 1024, 'z')));
  Received refused;
  DownloadResult stopped = fetch(session_, server_.url("/big"), refused, 1);
  EXPECT_FALSE(stopped.error.empty());

  server_.push(test::no_answer());
  DownloadResult timed_out = session_.download(
      server_.url("/silent"), [](const char*, std::size_t) { return true; },
      [](std::uint64_t, std::uint64_t) {}, 300ms);
  EXPECT_THAT(timed_out.error, HasSubstr("timed out"));
}

}  // namespace
}  // namespace qa
