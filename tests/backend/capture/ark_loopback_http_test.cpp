// A local model server speaking plain http on loopback: the endpoint override takes it
// and the Ark client talks to it; an http address elsewhere is refused.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "backend/capture/ark_client.h"
#include "backend/runtime/constants.h"
#include "core/socket.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;

// Answers exactly one request on 127.0.0.1 in plain http, and keeps what it was sent.
class OneShotHttpServer {
 public:
  explicit OneShotHttpServer(std::string reply_body) {
    fd_ = net::listen_loopback(0, 1, port_);
    thread_ = std::thread([this, body = std::move(reply_body)] { serve(body); });
  }
  // Shutting the listener down ends a wait in accept on Linux; Windows needs it closed.
  ~OneShotHttpServer() {
#ifdef _WIN32
    net::close_socket(fd_);
    thread_.join();
#else
    net::shutdown_socket(fd_, net::Direction::both);
    thread_.join();
    net::close_socket(fd_);
#endif
  }
  std::uint16_t port() const { return port_; }
  // Valid once the client has its answer.
  const std::string& request() const { return request_; }

 private:
  void serve(const std::string& body) {
    net::AcceptError error;
    const net::SocketHandle conn = net::accept_connection(fd_, error);
    if (conn == net::kNoSocket) return;
    char buf[65536];
    std::size_t expected = std::string::npos;
    while (expected == std::string::npos || request_.size() < expected) {
      const long n = net::receive_some(conn, buf, sizeof buf);
      if (n <= 0) break;
      request_.append(buf, static_cast<std::size_t>(n));
      const std::size_t head_end = request_.find("\r\n\r\n");
      if (expected == std::string::npos && head_end != std::string::npos) {
        const std::size_t at = request_.find("Content-Length: ");
        const std::size_t length = at < head_end ? std::stoul(request_.substr(at + 16)) : 0;
        expected = head_end + 4 + length;
      }
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    net::send_all_raw(conn, reply);
    net::close_socket(conn);
  }

  net::SocketHandle fd_ = net::kNoSocket;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::string request_;
};

constexpr const char* kBuildEndpoint = "https://ark.build.example/api/v3/responses";

std::string resolve_ark(const std::string& value, std::ostream& console) {
  return resolve_https_endpoint("WEXMOOR_ARK_ENDPOINT", value, kBuildEndpoint, console,
                                PlainHttp::loopback_only);
}

TEST(ArkLoopbackHttp, AnHttpEndpointOnLoopbackIsUsed) {
  OneShotHttpServer server(
      R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "本地模型的回答"}]}]})");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/responses";
  std::ostringstream console;
  ASSERT_EQ(resolve_ark(url, console), url);
  EXPECT_TRUE(console.str().empty());

  ArkClientConfig config;
  config.endpoint = url;
  config.stored_api_key = [] { return "local-key"; };
  config.timeout = test::scaled(5s);
  config.post = http_post_once;
  const ArkCallResult r =
      ArkClient(config).call_ark_analyze_text("总结一下", "doubao-seed-2-0-mini-260215");
  EXPECT_EQ(r.http_status, 200);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(extract_analysis_text(*r.response), "本地模型的回答");
  EXPECT_TRUE(server.request().starts_with("POST /v1/responses HTTP/1.1\r\n"));
  EXPECT_NE(server.request().find("Authorization: Bearer local-key\r\n"), std::string::npos);
}

TEST(ArkLoopbackHttp, AnHttpEndpointElsewhereIsRefused) {
  std::ostringstream console;
  EXPECT_EQ(resolve_ark("http://example.com/api/v3/responses", console), kBuildEndpoint);
  EXPECT_NE(console.str().find("WEXMOOR_ARK_ENDPOINT"), std::string::npos);
  // The cloud address never takes plain http, not even on loopback.
  std::ostringstream cloud_console;
  EXPECT_EQ(resolve_https_endpoint("WEXMOOR_CLOUD_API_BASE", "http://127.0.0.1:8080/api",
                                   "https://build.example/api", cloud_console),
            "https://build.example/api");
  EXPECT_FALSE(cloud_console.str().empty());
}

TEST(ArkLoopbackHttp, WhichAddressesCountAsLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080/v1/responses", true},
      {"http://127.1.2.3/v1", true},
      {"HTTP://LOCALHOST:11434/api/v3/responses", true},
      {"http://localhost", true},
      {"http://[::1]:8000/v1", true},
      {"http://example.com/v1", false},
      {"http://128.0.0.1/v1", false},
      {"http://127.0.0.1.example.com/v1", false},
      {"http://127.0.0.256/", false},
      {"http://127.0.0/", false},
      {"http://localhost.example.com/", false},
      {"http://127.0.0.1@example.com/", false},
      {"http://127.0.0.1:80x/", false},
      {"http://127.0.0.1:/", false},
      {"http://[::2]/", false},
      {"http://[::1/", false},
      {"ftp://127.0.0.1/", false},
      {"https://127.0.0.1/", false},  // https is taken anyway, but not as plain http
  };
  for (const auto& [url, loopback] : cases) EXPECT_EQ(is_loopback_http_url(url), loopback) << url;
}

}  // namespace
}  // namespace qa
