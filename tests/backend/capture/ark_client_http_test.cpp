// The Ark client over real HTTPS on loopback, against a scripted server.
#include <gtest/gtest.h>

#include "backend/capture/ark_client.h"
#include "support/scripted_server.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;
using test::Response;

class ArkClientHttp : public ::testing::Test {
 protected:
  ArkClient client(Timeout timeout = test::scaled(5s), std::string url = "") {
    ArkClientConfig config;
    config.endpoint = url.empty() ? server_.url("/api/v3/responses") : url;
    config.stored_api_key = [] { return "sk-stored-secret"; };
    config.timeout = timeout;
    config.post = http_post_once;
    return ArkClient(config);
  }
  test::TrustTestCa trust_;
  test::ScriptedServer server_;
};

TEST_F(ArkClientHttp, PostsTheBodyWithTheKeyHeader) {
  server_.push(Response::json(200, R"({"output": [{"type": "message", "content": [
      {"type": "output_text", "text": "正在看文档"}]}], "usage": {"total_tokens": 12}})"));
  const auto r =
      client().call_ark_analyze({"data:image/png;base64,AAAA"}, "p", "doubao-seed-2-0-mini-260215");
  EXPECT_EQ(r.http_status, 200);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(extract_analysis_text(*r.response), "正在看文档");
  const auto req = server_.last_request();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/api/v3/responses");
  EXPECT_EQ(req.header("Authorization"), "Bearer sk-stored-secret");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(parse_json(req.body), r.request_body);
}

// A model service that sends a byte now and then holds an analysis worker no longer
// than the call's time-out.
TEST_F(ArkClientHttp, ADrippingServiceEndsAtTheTimeout) {
  Response drip = Response::json(200, R"({"output_text": ")" + std::string(500, 'x') + "\"}");
  drip.drip = 20ms;
  server_.push(drip);
  const auto r = client(300ms).call_ark_analyze({"data:image/png;base64,AAAA"}, "p", "m");
  EXPECT_EQ(r.http_status, 0);
  EXPECT_EQ(r.response, std::nullopt);
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->find("for the whole call"), std::string::npos) << *r.error;
  EXPECT_TRUE(r.request_body);
}

TEST_F(ArkClientHttp, FailureTable) {
  Response html = Response::json(502, "<html><body>Bad Gateway</body></html>");
  html.content_type = "text/html";
  struct Case {
    Response response;
    long status;
    bool has_response;
    std::string error;
  };
  const Case cases[] = {
      {Response::json(429, R"({"error": {"code": "RateLimit", "message": "请求过于频繁"}})"), 429,
       true, "请求过于频繁"},
      {html, 502, false, "<html><body>Bad Gateway</body></html>"},
      {Response::json(200, "oops, not json"), 200, false, "响应非 JSON 或解析失败"},
      {Response::json(200, R"({"output": [], "usage": {}})"), 200, true,
       "响应中未解析到文本，请检查 raw_response"},
  };
  for (const auto& c : cases) {
    server_.push(c.response);
    const auto r = client().call_ark_analyze_text("p", "m");
    EXPECT_EQ(r.http_status, c.status) << c.error;
    EXPECT_EQ(r.response.has_value(), c.has_response) << c.error;
    EXPECT_EQ(r.error, c.error);
    ASSERT_TRUE(r.request_body.has_value());
  }
}

TEST_F(ArkClientHttp, TimeOutAndRefusedConnectionHaveNoStatus) {
  server_.push(test::delayed(Response::json(200, R"({"text": "late"})"), 2s));
  const auto late = client(300ms).call_ark_analyze_text("p", "m");
  EXPECT_EQ(late.http_status, 0);
  ASSERT_TRUE(late.error.has_value());
  EXPECT_FALSE(late.error->empty());
  EXPECT_TRUE(late.request_body.has_value());
  EXPECT_EQ(server_.request_count(), 1u);  // no retry

  std::string gone_url;
  {
    test::ScriptedServer gone;
    gone_url = gone.url("/api/v3/responses");
  }
  const auto refused = client(test::scaled(2s), gone_url).call_ark_analyze_text("p", "m");
  EXPECT_EQ(refused.http_status, 0);
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_EQ(refused.error->find("sk-stored-secret"), std::string::npos);
}

}  // namespace
}  // namespace qa
