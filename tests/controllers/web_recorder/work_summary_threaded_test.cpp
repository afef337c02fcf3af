// The work summary on the engine: the hourly thread, the check at start and the
// generation, on fakes and against both stand-ins.

#include "controllers/web_recorder/work_summary.h"

#include <gtest/gtest.h>

#include "support/cloud_client_on_folder.h"

#include "backend/runtime/cloud_api.h"
#include "controllers/web_recorder/recorder_fakes.h"
#include "core/files.h"
#include "core/text.h"
#include "models/logs/summary_text.h"
#include "support/environment.h"
#include "support/standin_process.h"
#include "support/time_scale.h"

namespace qa {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Harness;

constexpr const char* kToday = "2025-03-01";  // the harness's clock

// An Ark client whose replies are scripted; it keeps the bodies it was sent.
struct FakeArk {
  FakeArk() : client(config()) {}
  ArkClientConfig config() {
    ArkClientConfig c;
    c.endpoint = "https://ark.invalid/api/v3/responses";
    c.stored_api_key = [] { return std::string(); };
    c.post = [this](const std::string&, const std::string& body, const std::vector<std::string>&,
                    Timeout) {
      std::lock_guard lock(mu);
      bodies.push_back(Json::parse(body));
      return reply;
    };
    return c;
  }
  std::vector<Json> sent() {
    std::lock_guard lock(mu);
    return bodies;
  }

  std::mutex mu;
  HttpResponse reply{200,
                     R"({"output": [{"type": "message", "content": [)"
                     R"({"type": "output_text", "text": "## 概览\n\n上午**写代码**"}]}]})",
                     ""};
  std::vector<Json> bodies;
  ArkClient client;
};

// The work summary alone: its own stop event and pool, the harness's clock, settings
// files and status lines; the harness's engine only where a test starts it.
struct SummaryHarness {
  explicit SummaryHarness(WorkSummaryTiming timing = {}) : timing(std::move(timing)) {
    write_file(h.dir.path() / "integrations.json", R"({"ark_api_key": "k-123"})");
  }
  // The hourly wait and queued generations go first: they use the rest.
  ~SummaryHarness() {
    h.timers.shutdown();
    pool.shutdown();
    pool.join();
    h.app.reset();
  }
  WorkSummary& make() { return make(h.cloud.api(), ark.client); }
  WorkSummary& make(CloudAPI& cloud, const ArkClient& model) {
    RecorderContext context{stop, h.clock, h.timing, h.timers,
                            [this](const std::string& line) { h.lines.add(line); }};
    SummaryEngine engine{[this](WorkerPool::Job job) { return pool.submit(std::move(job)); },
                         [this] { return settings(); }};
    summary.emplace(context, engine, cloud, model, timing);
    return *summary;
  }
  RecordingSettings settings() const { return h.store.load_local_settings(); }
  // The engine's summary on the same fakes.
  WebRecorderApp& make_engine() {
    h.summary = {&ark.client, timing};
    return h.make();
  }

  // The cloud service's answers and what it was asked.
  void logs_reply(const Json& envelope) { reply("/api/get_logs.php", envelope); }
  void summary_reply(const Json& envelope) { reply("/api/get_work_summary.php", envelope); }
  void save_reply(const Json& envelope) { reply("/api/save_work_summary.php", envelope); }
  void reply(const std::string& path, const Json& envelope) {
    h.cloud.reply_to(path, test::Response::json(200, envelope.dump()));
  }
  // [start_date, end_date, limit] of each query for the day's records.
  std::vector<Json> log_queries() const {
    std::vector<Json> out;
    for (const auto& r : h.cloud.requests_to("/api/get_logs.php")) {
      Json q = Json::object();
      for (const auto& [k, v] : r.query()) q[k] = v;
      out.push_back({q["start_date"], q["end_date"], std::stoll(q["limit"].get<std::string>())});
    }
    return out;
  }
  std::size_t log_query_count() const { return log_queries().size(); }
  std::vector<std::string> summary_queries() const {
    std::vector<std::string> out;
    for (const auto& r : h.cloud.requests_to("/api/get_work_summary.php"))
      for (const auto& [k, v] : r.query())
        if (k == "work_date") out.push_back(v);
    return out;
  }
  std::size_t summary_query_count() const { return summary_queries().size(); }
  // What was saved, without the client's own fields.
  std::vector<Json> saved() const {
    auto out = h.cloud.bodies("/api/save_work_summary.php");
    for (auto& body : out) {
      body.erase("user_phone");
      body.erase("device_id");
    }
    return out;
  }

  Harness h;
  FakeArk ark;
  WorkSummaryTiming timing;
  Event stop;
  WorkerPool pool{"summary", 1};
  std::optional<WorkSummary> summary;
};

TEST(WorkSummaryLoop, SubmitsAGenerationAtEveryFullHour) {
  WorkSummaryTiming timing;
  timing.hour_poll = 1ms;
  SummaryHarness s(timing);
  s.h.clock.set(*from_local(2025, 3, 1, 22, 59, 59, 500));
  s.make().start_hourly();
  // Time passes at once: the clock moves to each full hour once the generation of the
  // hour before has read it.
  for (const TimePoint hour :
       {*from_local(2025, 3, 1, 23, 0, 0), *from_local(2025, 3, 2, 0, 0, 0)}) {
    const std::size_t before = s.log_query_count();
    s.h.clock.set(hour);
    ASSERT_TRUE(eventually([&] { return s.log_query_count() == before + 1; }));
  }
  ASSERT_TRUE(
      eventually([&] { return s.h.count_status("工作概览：今日暂无有效日志，跳过生成") == 2; }));
  // The one at midnight looks at the new day.
  EXPECT_EQ(s.log_queries(), (std::vector<Json>{{"2025-03-01", "2025-03-01", 10000},
                                                {"2025-03-02", "2025-03-02", 10000}}));
}

TEST(WorkSummaryLoop, RunsFromStartBackgroundAndEndsOnShutdown) {
  WorkSummaryTiming timing;
  timing.hour_poll = 1ms;
  SummaryHarness s(timing);
  // Ahead of the clock, however far it goes here: the check at start leaves it.
  s.summary_reply({{"success", true}, {"data", {{"generated_at", "2030-01-01 00:00:00"}}}});
  auto& app = s.make_engine();
  app.start_background();
  // Hours go by until the thread, whenever it read the clock first, sees one end.
  ASSERT_TRUE(eventually([&] {
    s.h.clock.advance(1h);
    return s.log_query_count() >= 1;
  }));
  // The generation reads the logs before it says what it found.
  EXPECT_TRUE(eventually([&] { return s.h.has_status("工作概览：今日暂无有效日志，跳过生成"); }));
  ASSERT_TRUE(eventually([&] { return s.summary_query_count() == 1; }));
  app.shutdown();
  s.h.app.reset();  // joins the hourly thread and the check
  EXPECT_FALSE(s.h.has_status("工作概览：检测到当日无总结或已超时，立即执行一次..."));
}

TEST(WorkSummaryCheck, GeneratesWhenTodaysSummaryIsMissingOrStale) {
  struct Case {
    const char* what;
    Json reply;
    bool needed;
  };
  auto with_time = [](Json generated_at) {
    return Json{{"success", true},
                {"data", {{"work_date", kToday}, {"generated_at", std::move(generated_at)}}}};
  };
  const Case cases[] = {
      {"30 minutes old", with_time("2025-03-01 09:00:00"), false},
      {"exactly an hour old", with_time("2025-03-01 08:30:00"), false},
      {"an hour and a second old", with_time("2025-03-01 08:29:59"), true},
      {"ahead of the clock", with_time("2025-03-01 10:00:00"), false},
      {"unpadded fields as the format allows", with_time("2025-3-1 9:5:0"), false},
      {"none today (only yesterday's)", {{"success", true}, {"data", nullptr}}, true},
      {"empty data", {{"success", true}, {"data", Json::object()}}, true},
      {"no generated_at", {{"success", true}, {"data", {{"work_date", kToday}}}}, true},
      {"ISO form", with_time("2025-03-01T09:00:00"), true},
      {"with milliseconds", with_time("2025-03-01 09:00:00.123"), true},
      {"not a date", with_time("2025-02-30 09:00:00"), true},
      {"a number", with_time(1740792600), true},
      {"failed envelope", {{"success", false}, {"message", "网络错误"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SummaryHarness s;
    s.summary_reply(c.reply);
    s.make()._ensure_work_summary_once();
    EXPECT_EQ(s.summary_queries(), std::vector<std::string>{kToday});
    EXPECT_EQ(s.h.has_status("工作概览：检测到当日无总结或已超时，立即执行一次..."), c.needed);
    if (c.needed) {
      EXPECT_TRUE(eventually([&] { return s.log_query_count() == 1; }));
    }
  }
}

TEST(WorkSummaryCheck, SkipsWhenStoppedAndReportsErrors) {
  {
    SummaryHarness s;
    auto& summary = s.make();
    s.stop.set();
    summary._ensure_work_summary_once();
    EXPECT_TRUE(s.summary_queries().empty());
  }
}

Json record(Json analysis, Json status) {
  return {{"analysis", std::move(analysis)}, {"api_http_status", std::move(status)}};
}

TEST(WorkSummaryGeneration, PromptsWithTheDaysGoodDescriptionsAndSavesTheCleanText) {
  SummaryHarness s;
  s.logs_reply({{"success", true},
                {"data",
                 {record(" 写代码 ", 200), record("", 200), record("失败的分析", 500),
                  record("开会", "200"), record(nullptr, 200), record("\u3000 ", 200),
                  record("看文档", 200.0), record("无状态", nullptr), record(42, 200)}}});
  s.make()._generate_work_summary();

  EXPECT_EQ(s.log_queries(), std::vector<Json>{Json({kToday, kToday, 10000})});
  auto sent = s.ark.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["model"], s.settings().ark_model);
  EXPECT_EQ(sent[0]["input"][0]["content"][0]["text"],
            std::string("写代码\n\n开会\n\n看文档\n\n42\n\n") + WORK_SUMMARY_REQUEST);
  const auto all_saved = s.saved();
  ASSERT_EQ(all_saved.size(), 1u);
  const Json& saved = all_saved[0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : saved.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"work_date", "summary_text", "model", "logs_count",
                                            "token_used", "api_http_status", "raw_response"}));
  EXPECT_EQ(saved["work_date"], kToday);
  EXPECT_EQ(saved["summary_text"], "概览\n上午写代码");
  EXPECT_EQ(saved["model"], s.settings().ark_model);
  EXPECT_EQ(saved["logs_count"], 4);
  EXPECT_EQ(saved["token_used"], 0);
  EXPECT_EQ(saved["api_http_status"], 200);
  EXPECT_EQ(saved["raw_response"], Json::parse(s.ark.reply.body));
  EXPECT_EQ(s.h.all_status(), (std::vector<std::string>{"工作概览：正在生成今日总结...",
                                                        "工作概览：今日总结已生成并保存"}));
}

TEST(WorkSummaryGeneration, EachFailureEndsWithItsLine) {
  struct Case {
    const char* what;
    std::function<void(SummaryHarness&)> arrange;
    std::string line;
  };
  const Json one_record = {{"success", true}, {"data", {record("写代码", 200)}}};
  const Case cases[] = {
      {"logs refused",
       [](SummaryHarness& s) {
         s.logs_reply({{"success", false}, {"message", "未登录"}});
       },
       "工作概览：获取日志失败，未登录"},
      {"logs refused without a message",
       [](SummaryHarness& s) {
         s.logs_reply({{"success", false}});
       },
       "工作概览：获取日志失败，"},
      {"logs without data",
       [](SummaryHarness& s) {
         s.logs_reply({{"success", true}});
       },
       "工作概览：今日暂无有效日志，跳过生成"},
      {"only failed records",
       [](SummaryHarness& s) {
         s.logs_reply({{"success", true}, {"data", {record("x", 500), record(nullptr, 200)}}});
       },
       "工作概览：今日暂无有效日志，跳过生成"},
      {"transport failure",
       [&](SummaryHarness& s) {
         s.logs_reply(one_record);
         s.ark.reply = {0, "", "连接超时"};
       },
       "工作概览：LLM 分析失败 - 连接超时"},
      {"answer of marks only",
       [&](SummaryHarness& s) {
         s.logs_reply(one_record);
         s.ark.reply.body =
             R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "```x```"}]}]})";
       },
       "工作概览：LLM 返回空总结"},
      {"save refused",
       [&](SummaryHarness& s) {
         s.logs_reply(one_record);
         s.save_reply({{"success", false}, {"message", "数据库错误"}});
       },
       "工作概览：保存失败 - 数据库错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SummaryHarness s;
    c.arrange(s);
    s.make()._generate_work_summary();
    auto lines = s.h.all_status();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
    if (c.line != "工作概览：保存失败 - 数据库错误") {
      EXPECT_TRUE(s.saved().empty());
    }
  }
}

TEST(WorkSummary, DoesNothingWithoutLogin) {
  SummaryHarness s;
  s.h.cloud.set_logged_in(false);
  auto& summary = s.make();
  summary._ensure_work_summary_once();
  summary._generate_work_summary();
  EXPECT_TRUE(s.summary_queries().empty());
  EXPECT_TRUE(s.log_queries().empty());
  EXPECT_TRUE(s.h.all_status().empty());
}

// --- Against the stand-ins ---------------------------------------------------------

const std::string kPhone = "13800000000";
const std::string kDevice = "11111111111111111111111111111111";
const std::string kOtherDevice = "22222222222222222222222222222222";

class WorkSummaryStandins : public ::testing::Test {
 protected:
  void SetUp() override {
    test::set_time_zone("UTC-8");
    test::StandinOptions options;
    options.seed = {{"users", {{{"phone", kPhone}, {"name", "张三"}, {"position", "工程师"}}}},
                    {"devices", {device(kDevice, "办公电脑"), device(kOtherDevice, "笔记本")}}};
    standins_ = std::make_unique<test::Standins>(options);
    standins_->export_environment();
    api_ = client("mine", kDevice);
    other_ = client("other", kOtherDevice);
  }

  static Json device(const std::string& id, const std::string& name) {
    return {{"phone", kPhone},          {"device_id", id},        {"device_name", name},
            {"device_type", "windows"}, {"mac_address", "AA:BB"}, {"hostname", name}};
  }

  std::unique_ptr<CloudAPI> client(const std::string& folder, const std::string& device_id) {
    return test::cloud_client_on_folder(standins_->cloud_base(), dir_.path() / folder, kPhone,
                                        device_id, MachineFacts{"AA:BB", folder, "Linux"});
  }

  static void save(CloudAPI& api, const std::string& at, const std::string& analysis,
                   int status = 200) {
    Json r = {{"recorded_at", at}, {"analysis", analysis}, {"api_http_status", status}};
    ASSERT_EQ(api.save_log(r)["success"], true);
  }

  // An Ark client on the stand-in; fault asks it for one of its failures.
  ArkClient ark(const std::string& fault = "") const {
    ArkClientConfig c;
    c.endpoint = standins_->ark_endpoint();
    c.stored_api_key = [] { return std::string(); };
    c.timeout = test::scaled(20s);
    c.post = [fault](const std::string& url, const std::string& body,
                     const std::vector<std::string>& headers, Timeout timeout) {
      auto all = headers;
      if (!fault.empty()) all.push_back("X-Standin-Fault: " + fault);
      return http_post_once(url, body, all, timeout);
    };
    return ArkClient(c);
  }

  void write_key(Harness& h, const std::string& key) {
    write_file(h.dir.path() / "integrations.json", Json{{"ark_api_key", key}}.dump());
  }

  test::TempDir dir_;
  std::unique_ptr<test::Standins> standins_;
  std::unique_ptr<CloudAPI> api_;
  std::unique_ptr<CloudAPI> other_;
};

TEST_F(WorkSummaryStandins, SummarisesTheDayOfEveryDeviceAndSavesIt) {
  save(*api_, "2025-03-01T09:00:00.000+08:00", "写接口代码");
  save(*other_, "2025-03-01T10:00:00.000+08:00", "在笔记本上开会");
  save(*api_, "2025-03-01T11:00:00.000+08:00", "分析失败", 429);
  save(*api_, "2025-02-28T18:00:00.000+08:00", "昨天的记录");

  ArkClient client = ark();
  SummaryHarness s;  // after what its queued jobs use, so it goes first
  Harness& h = s.h;
  write_key(h, standins_->ark_api_key());
  ASSERT_TRUE(s.make(*api_, client).submit_generation());
  ASSERT_TRUE(eventually([&] { return h.has_status("工作概览：今日总结已生成并保存"); }))
      << dump_line(h.all_status());

  Json stored = api_->get_work_summary(kToday);
  ASSERT_EQ(stored["success"], true) << stored.dump();
  const Json& data = stored["data"];
  EXPECT_EQ(data["work_date"], kToday);
  EXPECT_EQ(data["model"], s.settings().ark_model);
  EXPECT_EQ(data["logs_count"], 2);
  EXPECT_EQ(data["token_used"], 0);
  EXPECT_EQ(data["api_http_status"], 200);
  ASSERT_TRUE(data["raw_response"].is_object());
  EXPECT_EQ(data["summary_text"], clean_summary_text(extract_analysis_text(data["raw_response"])));
  // The stand-in answers with the length of the text it got: both devices' records.
  const std::string prompt = std::string("写接口代码\n\n在笔记本上开会\n\n") + WORK_SUMMARY_REQUEST;
  EXPECT_NE(data["summary_text"].get<std::string>().find(
                "共 " + std::to_string(utf8_length(prompt)) + " 个字符"),
            std::string::npos)
      << data["summary_text"];
  EXPECT_EQ(h.all_status(), (std::vector<std::string>{"工作概览：正在生成今日总结...",
                                                      "工作概览：今日总结已生成并保存"}));
}

TEST_F(WorkSummaryStandins, FailuresSaveNothing) {
  struct Case {
    const char* what;
    bool records;
    std::string key;
    std::string fault;
    std::string line;
  };
  const std::string key = standins_->ark_api_key();
  const Case cases[] = {
      {"no records", false, key, "", "工作概览：今日暂无有效日志，跳过生成"},
      {"no key", true, "", "", std::string("工作概览：LLM 分析失败 - ") + ARK_NO_KEY_ERROR},
      {"rate limited", true, key, "429",
       "工作概览：LLM 分析失败 - 请求过于频繁，请稍后再试 (stand-in)"},
      {"answer without text", true, key, "reasoning-only", "工作概览：LLM 返回空总结"},
      {"gateway page", true, key, "502", ""},
  };
  bool saved_records = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.records && !saved_records) {
      save(*api_, "2025-03-01T09:00:00.000+08:00", "写接口代码");
      saved_records = true;
    }
    ArkClient client = ark(c.fault);
    SummaryHarness s;
    Harness& h = s.h;
    if (c.key.empty()) {
      std::filesystem::remove(h.dir.path() / "integrations.json");
    } else {
      write_key(h, c.key);
    }
    s.make(*api_, client)._generate_work_summary();
    auto lines = h.all_status();
    ASSERT_FALSE(lines.empty());
    if (c.line.empty()) {
      EXPECT_EQ(lines.back().rfind("工作概览：LLM 分析失败 - ", 0), 0u) << lines.back();
    } else {
      EXPECT_EQ(lines.back(), c.line);
    }
    for (const auto& line : lines) EXPECT_EQ(line.find(key), std::string::npos) << line;
    EXPECT_EQ(api_->get_work_summary(kToday)["data"], nullptr);
  }
}

}  // namespace
}  // namespace qa
