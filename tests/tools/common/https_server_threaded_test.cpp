#include "common/https_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/event.h"
#include "core/files.h"
#include "core/socket.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/time_scale.h"

namespace qa::net {
namespace {

using namespace std::chrono_literals;

// A bare TLS client, so that tests can send bytes no HTTP library would.
class RawClient {
 public:
  RawClient(std::uint16_t port, const std::string& ca_file) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx_, ca_file.c_str(), nullptr);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    fd_ = connect_loopback(port);
    connected_ = fd_ != kNoSocket;
    ssl_ = SSL_new(ctx_);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    SSL_set_fd(ssl_, static_cast<int>(fd_));
    connected_ = connected_ && SSL_connect(ssl_) == 1;
  }
  ~RawClient() {
    SSL_free(ssl_);
    close_socket(fd_);
    SSL_CTX_free(ctx_);
  }
  bool connected() const { return connected_; }
  bool send(std::string_view data) {
    return SSL_write(ssl_, data.data(), static_cast<int>(data.size())) ==
           static_cast<int>(data.size());
  }
  // Everything until the server closes the connection.
  std::string read_all() {
    std::string out;
    char buf[4096];
    int n;
    while ((n = SSL_read(ssl_, buf, sizeof buf)) > 0) out.append(buf, n);
    return out;
  }
  // One response framed by Content-Length; "" when the connection ended first.
  std::string read_response() {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return "";
    }
    std::size_t at = pending_.find("Content-Length: ");
    std::size_t length = at < end ? std::stoul(pending_.substr(at + 16)) : 0;
    while (pending_.size() < end + 4 + length) {
      if (!fill()) return "";
    }
    std::string out = pending_.substr(0, end + 4 + length);
    pending_.erase(0, out.size());
    return out;
  }

 private:
  bool fill() {
    char buf[4096];
    int n = SSL_read(ssl_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, n);
    return true;
  }
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  SocketHandle fd_ = kNoSocket;
  bool connected_ = false;
  std::string pending_;
};

struct CurlReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

CurlReply curl_request(const std::string& url, const std::string& ca,
                       const std::string* post = nullptr) {
  CURL* h = curl_easy_init();
  CurlReply r;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 20000L);
  if (post != nullptr) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, post->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(post->size()));
  }
  r.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(h);
  return r;
}

class HttpsServerTest : public ::testing::Test {
 protected:
  void start(Handler handler, std::size_t max_body = 1024 * 1024) {
    LoopbackLimits limits = https_server_limits();
    limits.max_body = max_body;
    start(std::move(handler), limits);
  }
  void start(Handler handler, LoopbackLimits limits) {
    server_ = std::make_unique<HttpsServer>(tls_, std::move(handler), 0, limits);
  }
  std::string url(const std::string& target) const {
    return "https://127.0.0.1:" + std::to_string(server_->port()) + target;
  }

  test::TempDir dir_;
  TlsFiles tls_ = ensure_tls_files(dir_.path().string());
  std::unique_ptr<HttpsServer> server_;
};

TEST_F(HttpsServerTest, RoundTripGivesHandlerTheRequestAndClientTheAnswer) {
  std::mutex mu;
  Request seen;
  start([&](const Request& req) {
    std::lock_guard lock(mu);
    seen = req;
    return Response::json(201, R"({"ok":true})");
  });
  std::string body = "{\"k\":\"值\"}";
  CurlReply r =
      curl_request(url("/a/b.php?x=1&name=%E4%B8%AD+%E6%96%87&flag&e="), tls_.ca_cert, &body);
  ASSERT_EQ(r.code, CURLE_OK) << curl_easy_strerror(r.code);
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, R"({"ok":true})");
  std::lock_guard lock(mu);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/a/b.php");
  EXPECT_EQ(seen.raw_query, "x=1&name=%E4%B8%AD+%E6%96%87&flag&e=");
  using Q = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(seen.query(), (Q{{"x", "1"}, {"name", "中 文"}, {"flag", ""}, {"e", ""}}));
  EXPECT_EQ(seen.body, body);
  EXPECT_EQ(seen.header("content-LENGTH"), std::to_string(body.size()));
  EXPECT_EQ(seen.header("X-Missing"), "");
}

TEST_F(HttpsServerTest, KeepsTheConnectionForASecondRequest) {
  std::atomic<int> calls{0};
  start([&](const Request& req) {
    ++calls;
    return Response::json(200, "{\"path\":\"" + req.path + "\"}");
  });
  RawClient c(server_->port(), tls_.ca_cert);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send("GET /one HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string first = c.read_response();
  ASSERT_TRUE(c.send("POST /two HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"));
  std::string second = c.read_response();
  EXPECT_NE(first.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  EXPECT_NE(first.find("{\"path\":\"/one\"}"), std::string::npos);
  EXPECT_NE(second.find("{\"path\":\"/two\"}"), std::string::npos);
  EXPECT_EQ(calls, 2);
}

TEST_F(HttpsServerTest, ChunkedRequestBodyIsJoined) {
  std::mutex mu;
  std::string body;
  start([&](const Request& req) {
    std::lock_guard lock(mu);
    body = req.body;
    return Response::json(200, "{}");
  });
  RawClient c(server_->port(), tls_.ca_cert);
  ASSERT_TRUE(
      c.send("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
             "3\r\nabc\r\nA;ext=1\r\n0123456789\r\n0\r\n\r\n"));
  EXPECT_NE(c.read_response().find("200 OK"), std::string::npos);
  std::lock_guard lock(mu);
  EXPECT_EQ(body, "abc0123456789");
}

TEST_F(HttpsServerTest, MalformedRequestsGet400AndTheServerCarriesOn) {
  start([](const Request&) { return Response::json(200, "{}"); });
  for (const char* bad : {
           "GARBAGE\r\n\r\n",
           "GET nopath HTTP/1.1\r\n\r\n",
           "GET / HTTP/9.9\r\n\r\n",
           "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
           "POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n",
           "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
           "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       }) {
    RawClient c(server_->port(), tls_.ca_cert);
    ASSERT_TRUE(c.send(bad));
    std::string reply = c.read_all();
    EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0), 0u) << bad;
    EXPECT_NE(reply.find("\"success\":false"), std::string::npos) << bad;
  }
  {
    RawClient half(server_->port(), tls_.ca_cert);
    ASSERT_TRUE(half.send("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nshort"));
  }  // the peer leaves halfway
  CurlReply r = curl_request(url("/after"), tls_.ca_cert);
  EXPECT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.status, 200);
}

TEST_F(HttpsServerTest, NonTlsGarbageDoesNotHurtTheServer) {
  start([](const Request&) { return Response::json(200, "{}"); });
  SocketHandle fd = connect_loopback(server_->port());
  ASSERT_NE(fd, kNoSocket);
  ASSERT_TRUE(send_all_raw(fd, "GET / HTTP/1.1\r\n\r\n"));
  char buf[256];
  while (receive_some(fd, buf, sizeof buf) > 0) {
  }
  close_socket(fd);
  EXPECT_EQ(curl_request(url("/"), tls_.ca_cert).status, 200);
}

TEST_F(HttpsServerTest, OversizedBodyGets413Envelope) {
  std::atomic<int> calls{0};
  start(
      [&](const Request&) {
        ++calls;
        return Response::json(200, "{}");
      },
      16);
  std::string body(100, 'x');
  CurlReply r = curl_request(url("/upload"), tls_.ca_cert, &body);
  EXPECT_EQ(r.status, 413);
  EXPECT_NE(r.body.find("\"success\":false"), std::string::npos);
  EXPECT_NE(r.body.find("\"message\":"), std::string::npos);
  EXPECT_EQ(calls, 0);
  std::string small(16, 'y');
  EXPECT_EQ(curl_request(url("/upload"), tls_.ca_cert, &small).status, 200);
}

TEST_F(HttpsServerTest, AnnouncedLengthAndCloseDelimitedBodies) {
  start([](const Request& req) {
    Response r = Response::json(200, "0123456789");
    if (req.path == "/longer") r.content_length = 20;
    if (req.path == "/unframed") r.omit_length = true;
    if (req.path == "/close") r.action = Response::Action::close;
    return r;
  });
  CurlReply longer = curl_request(url("/longer"), tls_.ca_cert);
  EXPECT_NE(longer.code, CURLE_OK);
  CurlReply unframed = curl_request(url("/unframed"), tls_.ca_cert);
  EXPECT_EQ(unframed.code, CURLE_OK) << curl_easy_strerror(unframed.code);
  EXPECT_EQ(unframed.body, "0123456789");
  CurlReply closed = curl_request(url("/close"), tls_.ca_cert);
  EXPECT_NE(closed.code, CURLE_OK);
  EXPECT_EQ(closed.status, 0);
}

TEST_F(HttpsServerTest, StopIsPromptWhileConnectionsWait) {
  Event answered_none;
  Event delayed;
  start([&](const Request& req) {
    Response r = Response::json(200, "{}");
    if (req.path == "/silent") {
      r.action = Response::Action::no_answer;
      answered_none.set();
    } else {
      r.delay = std::chrono::hours(1);
      delayed.set();
    }
    return r;
  });
  RawClient silent(server_->port(), tls_.ca_cert);
  RawClient slow(server_->port(), tls_.ca_cert);
  ASSERT_TRUE(silent.send("GET /silent HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(slow.send("GET /slow HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(answered_none.wait_for(test::scaled(10s)));
  ASSERT_TRUE(delayed.wait_for(test::scaled(10s)));
  RawClient idle(server_->port(), tls_.ca_cert);  // connected, sends nothing
  server_->stop();
  EXPECT_EQ(silent.read_all(), "");
  EXPECT_EQ(slow.read_all(), "");
  server_->stop();  // idempotent
}

// A TCP connection that never says anything (not even a TLS hello).
SocketHandle silent_connection(std::uint16_t port) {
  SocketHandle fd = connect_loopback(port);
  EXPECT_NE(fd, kNoSocket);
  return fd;
}

// Short enough to wait out, and still met by the test's own clients on a busy machine.
LoopbackLimits short_limits() {
  LoopbackLimits limits = https_server_limits();
  limits.head_deadline = test::scaled(200ms);
  limits.body_deadline = test::scaled(200ms);
  limits.keep_alive = test::scaled(200ms);
  limits.max_connections = 4;
  return limits;
}

TEST_F(HttpsServerTest, UnfinishedRequestsAreAnsweredWith408InsteadOfHanging) {
  start([](const Request&) { return Response::json(200, "{}"); }, short_limits());
  const char* unfinished[] = {
      "GET / HTTP/1.1\r\n",                                            // header never ends
      "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc",              // short body
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",  // short chunk
  };
  for (const char* request : unfinished) {
    RawClient c(server_->port(), tls_.ca_cert);
    ASSERT_TRUE(c.send(request)) << request;
    const std::string got = c.read_all();
    EXPECT_TRUE(got.starts_with("HTTP/1.1 408 ")) << request << " got: " << got;
  }
  // A kept-alive connection that goes quiet is closed without a word.
  RawClient idle(server_->port(), tls_.ca_cert);
  ASSERT_TRUE(idle.send("GET / HTTP/1.1\r\n\r\n"));
  const std::string answer = idle.read_all();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
  EXPECT_EQ(answer.find("408"), std::string::npos) << answer;
}

TEST_F(HttpsServerTest, HalfOpenConnectionsAreCappedAndTimedOut) {
  start([](const Request&) { return Response::json(200, "{\"ok\":1}"); }, short_limits());
  std::vector<SocketHandle> silent;
  for (int i = 0; i < 40; ++i) silent.push_back(silent_connection(server_->port()));
  EXPECT_TRUE(test::eventually([&] {
    EXPECT_LE(server_->live_connections(), 4u);
    return server_->connection_count() >= 40;
  }));
  EXPECT_EQ(server_->connection_count(), 40u);
  // Those beyond the cap were closed at once, the others go at the handshake limit;
  // then a real client gets in.
  EXPECT_TRUE(test::eventually([&] { return server_->live_connections() == 0; }));
  CurlReply r = curl_request(url("/"), tls_.ca_cert);
  EXPECT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.body, "{\"ok\":1}");
  EXPECT_LE(server_->live_connections(), 4u);
  for (SocketHandle fd : silent) close_socket(fd);
}

TEST_F(HttpsServerTest, AcceptOutOfDescriptorsBacksOffAndServesOnceSomeAreFree) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a descriptor limit (setrlimit) to run out of; Windows has none";
#else
  LoopbackLimits limits = https_server_limits();
  limits.accept_backoff_min = 10ms;
  limits.accept_backoff_max = 100ms;
  start([](const Request&) { return Response::json(200, "{}"); }, limits);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  int waiting = ::socket(AF_INET, SOCK_STREAM, 0);
  std::vector<int> hogs;
  for (int fd; (fd = ::dup(waiting)) >= 0;) hogs.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server_->port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A spinning accept loop fails hundreds of thousands of times in this while; one
  // that backs off, a handful.
  EXPECT_TRUE(test::eventually([&] { return server_->accept_failures() >= 3; }));
  std::this_thread::sleep_for(300ms);
  const std::size_t failures = server_->accept_failures();
  EXPECT_GE(failures, 3u);
  EXPECT_LE(failures, 60u);
  for (int fd : hogs) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  CurlReply r = curl_request(url("/"), tls_.ca_cert);
  EXPECT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.status, 200);
  ::close(waiting);
#endif
}

TEST(TlsFiles, CaIsKeptAndServerCertificateRemadeWhenMissing) {
  test::TempDir dir;
  TlsFiles first = ensure_tls_files((dir.path() / "certs").string());
  auto ca = read_file(first.ca_cert);
  auto server = read_file(first.server_cert);
  ASSERT_TRUE(ca && server);
  TlsFiles again = ensure_tls_files((dir.path() / "certs").string());
  EXPECT_EQ(read_file(again.ca_cert), ca);
  EXPECT_EQ(read_file(again.server_cert), server);
  std::filesystem::remove(first.server_key);
  TlsFiles remade = ensure_tls_files((dir.path() / "certs").string());
  EXPECT_EQ(read_file(remade.ca_cert), ca);
  EXPECT_NE(read_file(remade.server_cert), server);
#ifndef _WIN32  // Windows has no mode bits: the folder's access list decides
  auto perms = std::filesystem::status(remade.server_key).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
#endif
  // A client trusting the CA accepts the server under "localhost" too.
  HttpsServer server_obj(remade, [](const Request&) { return Response::json(200, "{}"); });
  CurlReply r =
      curl_request("https://localhost:" + std::to_string(server_obj.port()) + "/", remade.ca_cert);
  EXPECT_EQ(r.code, CURLE_OK) << curl_easy_strerror(r.code);
}

}  // namespace
}  // namespace qa::net
