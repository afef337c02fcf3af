#include "models/reports/report_job.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "models/reports/report_prompts.h"
#include "models/reports/scripted_report_cloud.h"
#include "support/environment.h"

namespace qa {
namespace {

// A scripted Ark endpoint: one reply, and what it was asked.
struct FakeArk {
  HttpResponse reply;
  int calls = 0;
  std::string url;
  std::string body;
  std::vector<std::string> headers;
  std::string stored_key;

  ArkClientConfig client() {
    ArkClientConfig c;
    c.endpoint = "https://ark.test/api/v3/responses";
    c.post = [this](const std::string& u, const std::string& b, const std::vector<std::string>& h,
                    Timeout) {
      ++calls;
      url = u;
      body = b;
      headers = h;
      return reply;
    };
    c.stored_api_key = [this] { return stored_key; };
    return c;
  }
};

HttpResponse reply(long status, std::string body) {
  return HttpResponse{status, std::move(body), ""};
}

class ReportJob : public ::testing::Test {
 protected:
  void SetUp() override {
    test::set_time_zone("UTC-8");
    clock.set(*from_local(2025, 3, 1, 18, 0, 0, 0));
    task = new_report_task("2025-03-01", "2025-03-01", "daily", "dev1", clock);
    cloud.log_pages = {
        Json{{"success", true},
             {"pages", 1},
             {"data",
              {Json{{"recorded_at", "2025-03-01T09:15:00.000+08:00"}, {"analysis", "写代码"}},
               Json{{"recorded_at", "2025-03-01T10:00:00.000+08:00"}, {"llm_skipped", 1}}}}}};
  }

  void run(std::string key = "  sk-test  ") {
    client = ark.client();
    ReportJobContext ctx{cloud.api(), client, clock, [this] { return admin_prompt; },
                         [] {
                           return Json{{"name", "张三"}, {"position", "工程师"}};
                         }};
    generate_report_task(
        task, [this](const std::string& s) { lines.push_back(s); }, key, ctx);
  }

  FakeClock clock;
  test::ScriptedReportCloud cloud;
  FakeArk ark;
  ArkClientConfig client;
  std::string admin_prompt;
  ReportTask task;
  std::vector<std::string> lines;
};

TEST_F(ReportJob, CompletesWithHeaderInPlaceOfTheModelTitle) {
  ark.reply = reply(
      200,
      R"({"model":"doubao-x","output_text":"# 日报\n\n  ## 上午\n- 写代码","usage":{"total_tokens":"321"}})");
  cloud.idle_stats =
      Json{{"success", true}, {"data", {{"total_idle_seconds", 1800}, {"total_idle_sessions", 2}}}};
  run();

  EXPECT_EQ(task.status, "completed");
  EXPECT_EQ(task.content,
            "# 张三工作总结日报（2025-03-01 ~ 2025-03-01）\n**岗位**：工程师\n\n## 上午\n- 写代码");
  EXPECT_FALSE(task.error);
  EXPECT_EQ(task.logs_count, 2);
  EXPECT_EQ(task.token_used, 321);
  EXPECT_EQ(task.model, "doubao-x");
  EXPECT_EQ(task.api_http_status, 200);
  EXPECT_EQ(task.system_prompt, std::string(REPORT_SYSTEM_PROMPT));
  EXPECT_EQ(task.completed_at, "2025-03-01T18:00:00.000+08:00");
  EXPECT_EQ(
      task.raw_response,
      R"({"model": "doubao-x", "output_text": "# 日报\n\n  ## 上午\n- 写代码", "usage": {"total_tokens": "321"}})");

  EXPECT_EQ(ark.url, "https://ark.test/api/v3/responses");
  EXPECT_EQ(ark.headers, (std::vector<std::string>{"Authorization: Bearer sk-test",
                                                   "Content-Type: application/json"}));
  const Json body = Json::parse(ark.body);
  EXPECT_EQ(body["model"], "doubao-seed-2-0-pro-260215");
  EXPECT_EQ(body["thinking"], (Json{{"type", "disabled"}}));
  ASSERT_EQ(body["input"].size(), 2u);
  EXPECT_EQ(body["input"][0]["role"], "system");
  const std::string user = body["input"][1]["content"][0]["text"];
  EXPECT_NE(user.find("**活动记录总数**：1 条"), std::string::npos);
  EXPECT_NE(user.find("**区间总闲置时长**：30.0 分钟（约 2 次）\n"), std::string::npos);
  EXPECT_NE(user.find("2025-03-01 09:15 - 写代码"), std::string::npos);

  ASSERT_EQ(cloud.saved.size(), 2u);
  EXPECT_EQ(cloud.saved[0]["status"], "running");
  EXPECT_EQ(cloud.saved[1]["status"], "completed");
  EXPECT_EQ(cloud.saved[1]["report_id"], task.id);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "开始生成「日报 2025-03-01 ~ 2025-03-01」", "已拉取 2 条日志（第 1/1 页）",
                "共 2 条原始日志，开始压缩...", "压缩后剩余 1 条有效记录",
                "正在调用 AI 生成报告，请稍候...", "日报 2025-03-01 ~ 2025-03-01 生成完成"}));
}

TEST_F(ReportJob, AdministratorPromptAndTitleOnlyAnswer) {
  admin_prompt = "只写要点";
  ark.reply = reply(200, R"({"output_text":"  # 日报"})");
  run();
  EXPECT_EQ(task.status, "completed");
  EXPECT_EQ(task.content, "# 张三工作总结日报（2025-03-01 ~ 2025-03-01）\n**岗位**：工程师\n\n");
  EXPECT_EQ(task.system_prompt, "只写要点");
  EXPECT_EQ(task.model, "doubao-seed-2-0-pro-260215");
}

TEST_F(ReportJob, NoRecordsFailsWithoutCallingTheModel) {
  cloud.log_pages.clear();
  run();
  EXPECT_EQ(task.status, "failed");
  EXPECT_EQ(task.error, "未找到该时间段的日志记录");
  EXPECT_TRUE(task.completed_at);
  EXPECT_EQ(ark.calls, 0);
  ASSERT_EQ(cloud.saved.size(), 2u);
  EXPECT_EQ(cloud.saved[1]["error"], "未找到该时间段的日志记录");
  EXPECT_EQ(lines.back(), "生成失败：未找到该时间段的日志记录");
}

TEST_F(ReportJob, FailedCalls) {
  struct Case {
    std::string key;
    std::string stored_key;
    HttpResponse reply;
    long long status;
    std::string error;
  };
  const Case cases[] = {
      {" ", "", reply(200, "{}"), 0, ARK_NO_KEY_ERROR},
      {"", "sk-stored", reply(429, R"({"error":{"message":"请求过于频繁"}})"), 429, "请求过于频繁"},
      {"k", "", reply(429, R"({"error":{"message":null}})"), 429, "AI 调用失败，状态码 429"},
      {"k", "", reply(502, "<html>bad gateway</html>"), 502, "<html>bad gateway</html>"},
      {"k", "", reply(500, ""), 500, "AI 调用失败，状态码 500"},
      {"k", "", reply(200, R"({"output":[]})"), 200, "响应中未解析到文本"},
      {"k", "", reply(200, "[1]"), 200, "响应非 JSON 或解析失败"},
      {"k", "", HttpResponse{0, "", "Connection refused"}, 0, "Connection refused"},
  };
  for (const Case& c : cases) {
    SetUp();
    lines.clear();
    cloud.saved.clear();
    ark.reply = c.reply;
    ark.stored_key = c.stored_key;
    run(c.key);
    EXPECT_EQ(task.status, "failed") << c.error;
    EXPECT_EQ(task.error, c.error);
    EXPECT_EQ(task.api_http_status, c.status);
    EXPECT_FALSE(task.content);
    EXPECT_EQ(lines.back(), "日报 2025-03-01 ~ 2025-03-01 生成失败：" + c.error);
    EXPECT_EQ(cloud.saved.back()["status"], "failed");
    if (!c.stored_key.empty()) {
      EXPECT_EQ(ark.headers[0], "Authorization: Bearer " + c.stored_key);
    }
  }
}

TEST(ReportJobTitle, OnlyAFirstLevelTitleIsDropped) {
  EXPECT_EQ(strip_model_title("# 周报\n正文"), "正文");
  EXPECT_EQ(strip_model_title("\n  # 周报\n\n  正文"), "正文");
  EXPECT_EQ(strip_model_title("## 概览\n正文"), "## 概览\n正文");
  EXPECT_EQ(strip_model_title("#标题\n正文"), "#标题\n正文");
  EXPECT_EQ(strip_model_title("# 周报"), "");
}

TEST(ArkSummary, RawResponseAndTokens) {
  FakeArk ark;
  ark.reply = reply(200, R"({"output_text":"好","usage":{"total_tokens":12.9}})");
  auto r = call_ark_summary(ark.client(), "u", "k", "");
  EXPECT_EQ(r.http_status, 200);
  EXPECT_EQ(r.content, "好");
  EXPECT_EQ(r.tokens_used, 12);
  EXPECT_EQ(Json::parse(ark.body)["input"].size(), 1u);  // no system message for an empty prompt
  ark.reply = reply(500, "not json");
  r = call_ark_summary(ark.client(), "u", "k", "s");
  EXPECT_EQ(r.raw_response, "not json");
  EXPECT_EQ(r.tokens_used, 0);
  ark.reply = reply(500, "");
  EXPECT_FALSE(call_ark_summary(ark.client(), "u", "k", "s").raw_response);
}

}  // namespace
}  // namespace qa
