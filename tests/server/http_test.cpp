// The service's HTTP side as a real process: plain HTTP on loopback, health and
// metrics, limits on headers and connections, and the test hooks off by default.

#include <gtest/gtest.h>

#include "common/socket.h"
#include "core/http.h"
#include "support/standin_process.h"
#include "support/temp_dir.h"

namespace qa::test {
namespace {

constexpr auto kTimeout = std::chrono::seconds(30);

class ServerHttpTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "serve",  "--migrate", "--db",           (dir_.path() / "s.db").string(),
        "--port", "0",         "--log-requests", "false"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<StandinProcess>(server_program(), args);
    origin_ = server_->url().substr(0, server_->url().size() - 4);  // without /api
  }
  // One raw exchange on a new connection: what the server sends back before closing.
  std::string raw(const std::string& request) {
    auto s = net::connect_loopback(server_->port());
    net::send_all_raw(s, request);
    net::shutdown_socket(s, net::Direction::write);
    std::string answer;
    char buf[4096];
    for (long n; (n = net::receive_some(s, buf, sizeof buf)) > 0;)
      answer.append(buf, static_cast<std::size_t>(n));
    net::close_socket(s);
    return answer;
  }

  TempDir dir_;
  std::unique_ptr<StandinProcess> server_;
  std::string origin_;
  HttpSession session_;
};

TEST_F(ServerHttpTest, ServesPlainHttpOnLoopbackWithHealthAndMetrics) {
  start();
  ASSERT_EQ(server_->url().rfind("http://127.0.0.1:", 0), 0u) << server_->url();
  auto health = session_.get(origin_ + "/healthz", {}, kTimeout);
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(parse_json(health.body).value_or(Json())["status"], "ok");

  session_.post_json(server_->url() + "/user_check.php", R"({"phone": "13800000000"})", kTimeout);
  session_.get(server_->url() + "/no_such_call.php", {}, kTimeout);
  auto metrics = session_.get(origin_ + "/metrics", {}, kTimeout);
  EXPECT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.body.find(R"(quindle_requests_total{route="/user_check.php",status="200"} 1)"),
            std::string::npos)
      << metrics.body;
  // A path a client made up is counted, but not named.
  EXPECT_EQ(metrics.body.find("no_such_call"), std::string::npos);
  EXPECT_NE(metrics.body.find(R"(route="other",status="404")"), std::string::npos);

  // The hooks of the program's tests are not there unless asked for.
  auto hook = session_.post_json(server_->url() + "/standin/global_settings",
                                 R"({"settings": {"ark_api_key": "stolen"}})", kTimeout);
  EXPECT_EQ(hook.status, 404);
}

TEST_F(ServerHttpTest, RefusesOversizedHeadersAndBodiesAndGoesOnServing) {
  start({"--max-body-bytes", "65536"});
  std::string long_header =
      "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(64 * 1024, 'a') + "\r\n\r\n";
  std::string answer = raw(long_header);
  EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0) << answer.substr(0, 200);

  auto big = session_.post_json(server_->url() + "/user_check.php",
                                R"({"phone": ")" + std::string(70000, '1') + R"("})", kTimeout);
  EXPECT_EQ(big.status, 413);
  EXPECT_NE(big.body.find("请求体过大"), std::string::npos) << big.body;
  EXPECT_EQ(session_.get(origin_ + "/healthz", {}, kTimeout).status, 200);
}

TEST_F(ServerHttpTest, AConnectionThatSaysNothingDoesNotHoldTheServer) {
  start({"--threads", "1", "--queue", "1", "--read-timeout-sec", "1", "--keep-alive-sec", "1"});
  auto silent = net::connect_loopback(server_->port());  // takes the one thread
  auto health = session_.get(origin_ + "/healthz", {}, kTimeout);
  EXPECT_EQ(health.status, 200) << health.error;
  net::close_socket(silent);
}

TEST(ServerTestHooks, AreRefusedBeyondLoopback) {
  TempDir dir;
  EXPECT_THROW(StandinProcess(server_program(),
                              {"serve", "--migrate", "--db", (dir.path() / "s.db").string(),
                               "--port", "0", "--cert-dir", (dir.path() / "c").string(), "--host",
                               "0.0.0.0", "--test-hooks", "true"}),
               std::runtime_error);
}

}  // namespace
}  // namespace qa::test
