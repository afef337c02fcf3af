#include "backend/capture/ark_client.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

Json j(const char* text) { return *parse_json(text); }

TEST(ExtractAnalysisText, StepsInOrder) {
  struct Case {
    const char* response;
    const char* expected;
  };
  const Case cases[] = {
      {R"([1, 2])", ""},
      {R"({"output_text": "  直接答案 \n", "text": "x", "output": [{"content": [{"type": "output_text", "text": "y"}]}]})",
       "直接答案"},
      {R"({"output_text": "  ", "text": 5, "content": " 内容 "})", "内容"},
      // Reasoning skipped; every non-reasoning item's output_text blocks joined.
      {R"({"output": [
          {"type": "reasoning", "summary": [{"type": "summary_text", "text": "思考"}], "content": [{"type": "output_text", "text": "不要"}]},
          {"type": "message", "role": "assistant", "content": [
            {"type": "output_text", "text": " 第一段 "}, {"type": "input_text", "text": "输入"},
            {"type": "output_text", "text": "第二段"}]},
          "junk", {"type": "other", "content": [{"type": "output_text", "text": "第三段"}]}]})",
       "第一段\n第二段\n第三段"},
      {R"({"output": [{"type": "message", "content": [{"type": "input_text", "text": "只有输入"}]}]})",
       ""},
      // Untyped nested texts under output: the last three, in document order.
      {R"({"output": [{"type": "message", "content": {"a": {"text": "t1"}, "b": [{"text": "t2"}, {"text": "t3"}]}},
                      {"content": "x", "data": {"text": "t4", "inner": {"type": null, "text": "t5"}}}]})",
       "t3\nt4\nt5"},
      {R"({"output": [{"type": "reasoning", "text": "r"}], "meta": [{"text": "e1"}, {"type": "text", "text": "e2"},
          {"type": "message", "text": "e3"}, {"text": "e4"}, {"type": "output_text", "text": "e5"}, {"text": " e6 "}]})",
       "e2\ne3\ne4\ne5\ne6"},
      {R"({"output": "plain", "usage": {"total_tokens": 3}})", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extract_analysis_text(j(c.response)), c.expected) << c.response;
}

TEST(BuildRequestBody, ImageBodyShapeAndLabels) {
  const Json body = build_request_body(
      {"data:image/png;base64,AA", "data:image/png;base64,BB", "data:image/png;base64,CC"}, "看看",
      "doubao-seed-2-0-mini-260215", std::vector<std::string>{"L1", "L2"});
  const Json expected =
      j(R"({"model": "doubao-seed-2-0-mini-260215", "thinking": {"type": "disabled"},
    "input": [{"role": "user", "content": [
      {"type": "input_text", "text": "看看\n\n下面按显示器拆分提供了 3 张截图。请把这些截图视为同一时刻的多显示器桌面，综合判断用户当前正在做什么，不要把不同显示器误认为不同时间。"},
      {"type": "input_text", "text": "L1"}, {"type": "input_image", "image_url": "data:image/png;base64,AA"},
      {"type": "input_text", "text": "L2"}, {"type": "input_image", "image_url": "data:image/png;base64,BB"},
      {"type": "input_text", "text": "第 3/3 张截图"}, {"type": "input_image", "image_url": "data:image/png;base64,CC"}]}]})");
  EXPECT_EQ(body.dump(), expected.dump());
  const Json unlabeled = build_request_body({"u1", "u2", "u3"}, "p", "m");
  EXPECT_EQ(unlabeled["input"][0]["content"][1]["text"], "第 1/3 张截图");
  EXPECT_EQ(unlabeled["input"][0]["content"][5]["text"], "第 3/3 张截图");
  EXPECT_THROW(build_request_body({}, "p", "m"), ArkRequestError);
  EXPECT_EQ(
      build_text_request_body("总结", "m").dump(),
      R"({"model":"m","thinking":{"type":"disabled"},"input":[{"role":"user","content":[{"type":"input_text","text":"总结"}]}]})");
}

struct Recorded {
  std::string url, body;
  std::vector<std::string> headers;
  Timeout timeout{};
  int calls = 0;
};

ArkClient client_with(Recorded& rec, HttpResponse reply, std::string stored = "stored-key") {
  ArkClientConfig config;
  config.endpoint = "https://ark.test/api/v3/responses";
  config.stored_api_key = [stored] { return stored; };
  config.post = [&rec, reply](const std::string& url, const std::string& body,
                              const std::vector<std::string>& headers, Timeout timeout) {
    rec = {url, body, headers, timeout, rec.calls + 1};
    return reply;
  };
  return ArkClient(config);
}

TEST(ArkClient, SendsOneRequestWithHeadersAndTimeout) {
  Recorded rec;
  auto client = client_with(rec, {200, R"({"output_text": "在写代码"})", ""});
  const auto r =
      client.call_ark_analyze({"data:image/png;base64,AA"}, "p", "m", {}, "  caller-key ");
  EXPECT_EQ(rec.calls, 1);
  EXPECT_EQ(rec.url, "https://ark.test/api/v3/responses");
  EXPECT_EQ(rec.headers, (std::vector<std::string>{"Authorization: Bearer caller-key",
                                                   "Content-Type: application/json"}));
  EXPECT_EQ(rec.timeout, std::chrono::seconds(120));
  EXPECT_EQ(parse_json(rec.body), r.request_body);
  EXPECT_EQ(r.http_status, 200);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(extract_analysis_text(*r.response), "在写代码");
}

TEST(ArkClient, BlankCallerKeyFallsBackToTheStoredKey) {
  Recorded rec;
  client_with(rec, {200, R"({"text": "ok"})", ""}).call_ark_analyze_text("p", "m", " \t ");
  EXPECT_EQ(rec.headers[0], "Authorization: Bearer stored-key");
}

TEST(ArkClient, OutcomeTable) {
  struct Case {
    HttpResponse reply;
    long status;
    bool response;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {{429, R"({"error": {"message": "rate limited", "code": "x"}})", ""},
       429,
       true,
       "rate limited"},
      {{503, R"({"error": {"message": null}})", ""}, 503, true, std::nullopt},
      {{502, "<html>Bad Gateway</html>", ""}, 502, false, "<html>Bad Gateway</html>"},
      {{500, R"({"error": "plain"})", ""}, 500, true, R"({"error": "plain"})"},
      {{200, "not json", ""}, 200, false, "响应非 JSON 或解析失败"},
      {{200, "", ""}, 200, false, "响应非 JSON 或解析失败"},
      {{200, "[1]", ""}, 200, false, "响应非 JSON 或解析失败"},
      {{200,
        R"({"output": [{"type": "message", "content": [{"type": "input_text", "text": "x"}]}]})",
        ""},
       200,
       true,
       "响应中未解析到文本，请检查 raw_response"},
      {{0, "", "Connection refused"}, 0, false, "Connection refused"},
      {{0, "", "Operation timed out"}, 0, false, "Operation timed out"},
  };
  for (const auto& c : cases) {
    Recorded rec;
    const auto r = client_with(rec, c.reply).call_ark_analyze({"u"}, "p", "m");
    EXPECT_EQ(r.http_status, c.status) << c.reply.body;
    EXPECT_EQ(r.response.has_value(), c.response) << c.reply.body;
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.request_body.has_value());
  }
}

TEST(ArkClient, FailuresBeforeTheNetwork) {
  Recorded rec;
  const auto none = client_with(rec, {200, "{}", ""}).call_ark_analyze({}, "p", "m");
  EXPECT_EQ(none.error, "构造请求体失败: ArkRequestError: 至少需要传入一张截图");
  EXPECT_FALSE(none.request_body);
  const auto no_key =
      client_with(rec, {200, "{}", ""}, "  ").call_ark_analyze({"u"}, "p", "m", {}, "");
  EXPECT_EQ(no_key.error, ARK_NO_KEY_ERROR);
  EXPECT_EQ(no_key.http_status, 0);
  EXPECT_TRUE(no_key.request_body);
  EXPECT_EQ(rec.calls, 0);
}

}  // namespace
}  // namespace qa
