// The cloud service as a real process, driven over HTTPS with the program's client.

#include <gtest/gtest.h>

#include <cctype>
#include <limits>

#include "core/crypto.h"
#include "core/files.h"
#include "core/http.h"
#include "core/json.h"
#include "support/environment.h"
#include "support/standin_process.h"
#include "support/time_scale.h"
#include "test_database.h"

namespace qa::test {
namespace {

const auto kTimeout = test::scaled(std::chrono::seconds(20));
const std::string kPhone = "13800000000";
const std::string kDevice = "0123456789abcdef0123456789abcdef";

Json base_seed() {
  return Json::parse(R"({
    "users": [{"phone": "13800000000", "name": "张三", "position": "工程师", "department": "研发部"}],
    "devices": [{"phone": "13800000000", "device_id": "0123456789abcdef0123456789abcdef",
                 "device_name": "办公电脑", "device_type": "windows",
                 "mac_address": "AA:BB:CC:DD:EE:FF", "hostname": "office-pc"},
                {"phone": "13800000000", "device_id": "another-device", "device_name": "笔记本"}],
    "global_settings": {"interval_sec": 60, "analysis_prompt": "描述屏幕", "ark_model":
                        "doubao-seed-2-0-lite-260215", "ark_api_key": "seeded-key"},
    "update": {"platform": "windows", "version": "1.3.0", "update_type": "force",
               "content": "installer bytes\n"}
  })");
}

struct Reply {
  long status = 0;
  Json body;
};

class ServerProtocolTest : public BackendTest {
 protected:
  void SetUp() override {
    test::set_time_zone("UTC-8");
    BackendTest::SetUp();
    if (IsSkipped()) return;
    StandinOptions o;
    o.seed = base_seed();
    standins_ = std::make_unique<Standins>(o, database_->options());
    standins_->export_environment();
    session_ = std::make_unique<HttpSession>();
  }

  Reply decode(const HttpResponse& r) {
    EXPECT_TRUE(r.transport_ok()) << r.error;
    return {r.status, parse_json(r.body).value_or(Json())};
  }
  Reply post(const std::string& path, const Json& body) {
    return decode(
        session_->post_json(standins_->cloud_base() + path, dump_compact(body), kTimeout));
  }
  Reply get(const std::string& path, const QueryParams& query) {
    return decode(session_->get(standins_->cloud_base() + path, query, kTimeout));
  }
  Json ok_post(const std::string& path, const Json& body) {
    Reply r = post(path, body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.value("success", false), true) << r.body.dump();
    return r.body;
  }
  Json ok_get(const std::string& path, const QueryParams& query) {
    Reply r = get(path, query);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.value("success", false), true) << r.body.dump();
    return r.body;
  }
  void save_log(const std::string& recorded_at, const Json& usage,
                const std::string& device = kDevice) {
    Json record = {{"recorded_at", recorded_at},
                   {"prompt", "p"},
                   {"model", "m"},
                   {"api_http_status", 200},
                   {"analysis", "在写代码 " + recorded_at},
                   {"api_error", nullptr},
                   {"raw_response", {{"usage", usage}}},
                   {"user_phone", kPhone},
                   {"device_id", device}};
    ok_post("/save_log.php", record);
  }

  std::unique_ptr<Standins> standins_;
  std::unique_ptr<HttpSession> session_;
};

TEST_P(ServerProtocolTest, StopsCleanlyAndKeepsItsDataAndCaAcrossRestarts) {
  auto ca = read_file(standins_->ca_file());
  ASSERT_TRUE(ca);
  ok_post("/user_register.php", {{"phone", "13900000001"}, {"name", "李四"}, {"position", "测试"}});
  EXPECT_EQ(standins_->cloud().stop(), 0);

  auto certs = std::filesystem::path(standins_->ca_file()).parent_path().string();
  std::vector<std::string> args = {"serve", "--port", "0", "--cert-dir", certs};
  for (const auto& o : database_->options()) args.push_back(o);
  StandinProcess again(server_program(), args);
  EXPECT_EQ(read_file(standins_->ca_file()), ca);
  auto r = decode(session_->post_json(again.url() + "/user_check.php",
                                      R"({"phone": "13900000001"})", kTimeout));
  EXPECT_EQ(r.body["exists"], true);
  EXPECT_EQ(r.body["user"]["name"], "李四");
  EXPECT_EQ(r.body["user"]["department"], nullptr);
  EXPECT_EQ(again.stop(), 0);
}

TEST_P(ServerProtocolTest, RegistersAndChecksUsers) {
  EXPECT_EQ(ok_post("/user_check.php", {{"phone", "13900000002"}})["exists"], false);
  ok_post(
      "/user_register.php",
      {{"phone", "13900000002"}, {"name", "王五"}, {"position", "设计"}, {"department", "产品部"}});
  Json check = ok_post("/user_check.php", {{"phone", "13900000002"}});
  EXPECT_EQ(check["exists"], true);
  EXPECT_EQ(check["user"], Json::parse(R"({"phone": "13900000002", "name": "王五",
                                           "position": "设计", "department": "产品部"})"));
  Reply again = post("/user_register.php",
                     {{"phone", "13900000002"}, {"name", "王五"}, {"position", "设计"}});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["success"], false);
  EXPECT_NE(again.body.value("message", "").find("已注册"), std::string::npos);
}

TEST_P(ServerProtocolTest, BindsDevicesAndAnswersSettingsOnlyForABoundDevice) {
  const std::string fresh = "ffffffffffffffffffffffffffffffff";
  EXPECT_EQ(ok_post("/device_check.php", {{"phone", kPhone}, {"device_id", fresh}})["bound"],
            false);

  Reply unbound = get("/get_global_settings.php", {{"user_phone", kPhone}, {"device_id", fresh}});
  EXPECT_EQ(unbound.body["success"], false);
  EXPECT_NE(unbound.body.value("message", "").find("未绑定"), std::string::npos);

  ok_post("/device_bind.php", {{"phone", kPhone},
                               {"device_id", fresh},
                               {"device_name", "新电脑"},
                               {"device_type", "linux"},
                               {"mac_address", nullptr},
                               {"hostname", "new-host"}});
  EXPECT_EQ(ok_post("/device_check.php", {{"phone", kPhone}, {"device_id", fresh}})["bound"], true);
  Json settings =
      ok_get("/get_global_settings.php", {{"user_phone", kPhone}, {"device_id", fresh}});
  EXPECT_EQ(settings["data"], base_seed()["global_settings"]);

  // Settings changed while running reach the next fetch.
  ok_post("/standin/global_settings", {{"settings", {{"interval_sec", 30}}}});
  EXPECT_EQ(ok_get("/get_global_settings.php",
                   {{"user_phone", kPhone}, {"device_id", fresh}})["data"]["interval_sec"],
            30);
}

TEST_P(ServerProtocolTest, RecoversADeviceByHardwareAddressOrHostName) {
  struct Case {
    QueryParams query;
    bool found;
  } cases[] = {
      {{{"user_phone", kPhone}, {"mac_address", "aa:bb:cc:dd:ee:ff"}, {"hostname", "other"}}, true},
      {{{"user_phone", kPhone}, {"mac_address", ""}, {"hostname", "office-pc"}}, true},
      // Only among the bindings of the user who asks.
      {{{"mac_address", "AA:BB:CC:DD:EE:FF"}, {"hostname", ""}}, false},
      {{{"user_phone", kPhone}, {"mac_address", ""}, {"hostname", "unknown"}}, false},
      {{{"user_phone", "13900000009"}, {"mac_address", "AA:BB:CC:DD:EE:FF"}, {"hostname", ""}},
       false},
  };
  for (const auto& c : cases) {
    Reply r = get("/find_device.php", c.query);
    EXPECT_EQ(r.body["success"], c.found) << r.body.dump();
    if (c.found) {
      EXPECT_EQ(r.body["device"]["device_id"], kDevice);
    }
  }
}

TEST_P(ServerProtocolTest, ListsRecordsPageByPageWithInclusiveDateBounds) {
  save_log("2025-03-01T09:00:00.000+08:00",
           {{"input_tokens", 10}, {"output_tokens", 5}, {"total_tokens", 15}});
  save_log("2025-03-02T10:15:00.000+08:00", {{"input_tokens", "7"}, {"output_tokens", "3"}});
  save_log("2025-03-02T10:45:00.000+08:00", {{"total_tokens", 100}});
  save_log("2025-03-02T23:59:59.999+08:00", Json::object());
  save_log("2025-03-03T08:00:00.000+08:00", {{"total_tokens", 1}});
  save_log("2025-03-02T11:00:00.000+08:00", {{"total_tokens", 1000}}, "another-device");

  QueryParams range = {{"start_date", "2025-03-02"}, {"end_date", "2025-03-02"}, {"limit", "2"}};
  std::vector<std::string> seen;
  for (int page = 1; page <= 2; ++page) {
    QueryParams q = range;
    q.insert(q.end(),
             {{"page", std::to_string(page)}, {"user_phone", kPhone}, {"device_id", kDevice}});
    Json r = ok_get("/get_logs.php", q);
    EXPECT_EQ(r["pages"], 2);
    EXPECT_EQ(r["total"], 3);
    for (const auto& rec : r["data"]) {
      EXPECT_TRUE(rec["id"].is_number());
      EXPECT_EQ(rec["device_id"], kDevice);
      seen.push_back(rec["recorded_at"]);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"2025-03-02T23:59:59.999+08:00",
                                            "2025-03-02T10:45:00.000+08:00",
                                            "2025-03-02T10:15:00.000+08:00"}));
  // Without a device the user's records of every device are listed.
  Json all = ok_get("/get_logs.php", {{"user_phone", kPhone}, {"limit", "100"}, {"page", "1"}});
  EXPECT_EQ(all["data"].size(), 6u);
  EXPECT_EQ(all["pages"], 1);

  Json stats = ok_get("/get_stats.php", {{"user_phone", kPhone},
                                         {"device_id", kDevice},
                                         {"start_date", "2025-03-01"},
                                         {"end_date", "2025-03-02"}});
  EXPECT_EQ(stats["data"]["total_tokens"], 15 + 10 + 100);
  EXPECT_EQ(stats["data"]["total_input_tokens"], 17);
  EXPECT_EQ(stats["data"]["total_output_tokens"], 8);
  EXPECT_EQ(stats["data"]["usage_log_count"], 4);

  Json timeline = ok_get("/get_employee_timeline.php",
                         {{"user_phone", kPhone}, {"start_date", "2025-03-02"}, {"end_date", ""}});
  const Json& days = timeline["data"]["days"];
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0]["date"], "2025-03-02");
  EXPECT_EQ(days[0]["count"], 4);
  EXPECT_EQ(days[0]["hours"][10], 2);
  EXPECT_EQ(days[0]["hours"][11], 1);
  EXPECT_EQ(days[0]["hours"][23], 1);
  EXPECT_EQ(days[1]["date"], "2025-03-03");
  EXPECT_EQ(timeline["data"]["hours"][8], 1);
  EXPECT_EQ(timeline["data"]["total"], 5);
}

TEST_P(ServerProtocolTest, TokenSumsStopAtTheLimitInsteadOfOverflowing) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  save_log("2025-03-01T09:00:00.000+08:00", {{"input_tokens", kMax}, {"output_tokens", kMax}});
  save_log("2025-03-01T10:00:00.000+08:00", {{"total_tokens", kMax - 1}});
  save_log("2025-03-01T11:00:00.000+08:00", {{"total_tokens", -kMax}, {"input_tokens", -kMax}});
  save_log("2025-03-01T12:00:00.000+08:00", {{"input_tokens", -kMax}});
  Json stats = ok_get("/get_stats.php", {{"user_phone", kPhone}});
  // Saturating sums depend on the order of the rows; only the one-sided sum is fixed.
  EXPECT_EQ(stats["data"]["total_output_tokens"], kMax);
  EXPECT_EQ(stats["data"]["usage_log_count"], 4);
  EXPECT_TRUE(stats["data"]["total_tokens"].is_number_integer());
  EXPECT_TRUE(stats["data"]["total_input_tokens"].is_number_integer());
  // And the stand-in keeps answering for that user.
  save_log("2025-03-01T13:00:00.000+08:00", {{"total_tokens", kMax}});
  Json again = ok_get("/get_stats.php", {{"user_phone", kPhone}});
  EXPECT_EQ(again["data"]["log_count"], 5);
}

TEST_P(ServerProtocolTest, SavesUpdatesListsAndDeletesReports) {
  auto report = [](const std::string& id, const std::string& created, const std::string& status) {
    return Json{{"user_phone", kPhone},  {"status", status},      {"report_type", "daily"},
                {"title", "日报 " + id}, {"created_at", created}, {"content", nullptr},
                {"report_id", id}};
  };
  ok_post("/save_report.php", report("report_a", "2025-03-01T10:00:00.000+08:00", "pending"));
  ok_post("/save_report.php", report("report_b", "2025-03-02T10:00:00.000+08:00", "pending"));
  ok_post("/save_report.php", report("report_c", "2025-03-03T10:00:00.000+08:00", "pending"));
  Json done = report("report_a", "2025-03-01T10:00:00.000+08:00", "completed");
  done["content"] = "# 日报\n内容";
  ok_post("/save_report.php", done);

  Json got = ok_get("/get_report.php", {{"user_phone", kPhone}, {"report_id", "report_a"}});
  EXPECT_EQ(got["report"]["id"], "report_a");
  EXPECT_EQ(got["report"]["report_id"], "report_a");
  EXPECT_EQ(got["report"]["status"], "completed");
  EXPECT_EQ(got["report"]["content"], "# 日报\n内容");

  Json page1 = ok_get("/get_reports.php", {{"user_phone", kPhone}, {"page", "1"}, {"limit", "2"}});
  EXPECT_EQ(page1["total"], 3);
  EXPECT_EQ(page1["pages"], 2);
  ASSERT_EQ(page1["data"].size(), 2u);
  EXPECT_EQ(page1["data"][0]["id"], "report_c");
  EXPECT_EQ(page1["data"][1]["id"], "report_b");
  Json completed =
      ok_get("/get_reports.php",
             {{"user_phone", kPhone}, {"page", "1"}, {"limit", "50"}, {"status", "completed"}});
  ASSERT_EQ(completed["data"].size(), 1u);
  EXPECT_EQ(completed["data"][0]["id"], "report_a");

  ok_post("/delete_report.php", {{"user_phone", kPhone}, {"report_id", "report_a"}});
  EXPECT_EQ(post("/delete_report.php", {{"user_phone", kPhone}, {"report_id", "report_a"}})
                .body["success"],
            false);
  EXPECT_EQ(
      get("/get_report.php", {{"user_phone", kPhone}, {"report_id", "report_a"}}).body["success"],
      false);
}

TEST_P(ServerProtocolTest, IdleStatisticsReplaceADayAndSumOverARange) {
  auto save = [&](const std::string& device, const std::string& date, int seconds, int count) {
    Json sessions = Json::array(
        {{{"start", date + "T10:00:00"}, {"end", date + "T10:05:00"}, {"duration", 300}}});
    ok_post("/save_idle_stats.php", {{"user_phone", kPhone},
                                     {"device_id", device},
                                     {"work_date", date},
                                     {"total_idle_seconds", seconds},
                                     {"idle_session_count", count},
                                     {"sessions_json", sessions}});
  };
  save(kDevice, "2025-03-01", 100, 1);
  save(kDevice, "2025-03-01", 600, 2);  // replaces the first
  save(kDevice, "2025-03-02", 300, 1);
  save("another-device", "2025-03-02", 1000, 4);
  save(kDevice, "2025-03-05", 50, 1);

  auto totals = [&](QueryParams q) {
    q.insert(q.begin(), {"user_phone", kPhone});
    Json d = ok_get("/get_idle_stats.php", q)["data"];
    return std::pair<long long, long long>(d["total_idle_seconds"], d["total_idle_sessions"]);
  };
  EXPECT_EQ(
      totals({{"start_date", "2025-03-01"}, {"end_date", "2025-03-02"}, {"device_id", kDevice}}),
      std::make_pair(900LL, 3LL));
  EXPECT_EQ(totals({{"start_date", "2025-03-01"}, {"end_date", "2025-03-02"}}),
            std::make_pair(1900LL, 7LL));
  EXPECT_EQ(totals({}), std::make_pair(1950LL, 8LL));
}

TEST_P(ServerProtocolTest, AnswersTheNewestWorkSummaryOfADate) {
  EXPECT_EQ(
      ok_get("/get_work_summary.php",
             {{"user_phone", kPhone}, {"device_id", kDevice}, {"work_date", "2025-03-01"}})["data"],
      nullptr);
  for (const char* text : {"第一版", "第二版"})
    ok_post("/save_work_summary.php", {{"user_phone", kPhone},
                                       {"device_id", kDevice},
                                       {"work_date", "2025-03-01"},
                                       {"summary_text", text},
                                       {"model", "doubao-seed-2-0-mini-260215"},
                                       {"logs_count", 3},
                                       {"token_used", 50},
                                       {"api_http_status", 200},
                                       {"raw_response", "{}"}});
  Json data =
      ok_get("/get_work_summary.php",
             {{"user_phone", kPhone}, {"device_id", kDevice}, {"work_date", "2025-03-01"}})["data"];
  EXPECT_EQ(data["summary_text"], "第二版");
  EXPECT_EQ(data["logs_count"], 3);
  // Local time as "YYYY-MM-DD HH:MM:SS".
  std::string at = data.value("generated_at", "");
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  bool shaped = at.size() == shape.size();
  for (std::size_t i = 0; shaped && i < at.size(); ++i)
    shaped =
        shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(at[i])) != 0 : at[i] == shape[i];
  EXPECT_TRUE(shaped) << at;
}

TEST_P(ServerProtocolTest, KeepsTheOpenPlatformKeyUntilRegenerated) {
  Json body = {{"phone", kPhone}, {"device_id", kDevice}, {"action", "get_or_create"}};
  std::string first = ok_post("/open_keys.php", body)["data"]["api_key"];
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(ok_post("/open_keys.php", body)["data"]["api_key"], first);
  body["action"] = "regenerate";
  std::string second = ok_post("/open_keys.php", body)["data"]["api_key"];
  EXPECT_NE(second, first);
  body["action"] = "get_or_create";
  EXPECT_EQ(ok_post("/open_keys.php", body)["data"]["api_key"], second);
}

TEST_P(ServerProtocolTest, OffersAnUpdateAndServesItsFile) {
  Json offer =
      ok_post("/check_update.php", {{"platform", "windows"}, {"current_version", "1.2.1"}});
  ASSERT_EQ(offer["has_update"], true);
  const Json& u = offer["update"];
  EXPECT_EQ(u["version"], "1.3.0");
  EXPECT_EQ(u["update_type"], "force");
  std::string bytes;
  DownloadResult d = session_->download(
      u["download_url"],
      [&](const char* data, std::size_t n) {
        bytes.append(data, n);
        return true;
      },
      nullptr, kTimeout);
  EXPECT_EQ(d.status, 200) << d.error;
  EXPECT_EQ(bytes, "installer bytes\n");
  EXPECT_EQ(u["file_size"], bytes.size());
  EXPECT_EQ(u["file_hash"], sha256_hex(bytes));

  for (const Json& body : {Json{{"platform", "windows"}, {"current_version", "1.3.0"}},
                           Json{{"platform", "windows"}, {"current_version", "1.10.0"}},
                           Json{{"platform", "macos"}, {"current_version", "1.0.0"}}})
    EXPECT_EQ(ok_post("/check_update.php", body)["has_update"], false) << body.dump();
}

TEST_P(ServerProtocolTest, KeepsDeviceStatusReports) {
  ok_post("/report_device_status.php", {{"phone", kPhone},
                                        {"device_id", kDevice},
                                        {"client_version", "1.2.1"},
                                        {"local_config", {{"interval_sec", 60}}}});
  Json kept = ok_get("/standin/device_status", {{"device_id", kDevice}})["data"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["client_version"], "1.2.1");
  EXPECT_EQ(kept[0]["local_config"]["interval_sec"], 60);
}

TEST_P(ServerProtocolTest, RefusesBadInputWithAnEnvelopeAndKeepsServing) {
  const std::string base = standins_->cloud_base();
  struct Case {
    const char* what;
    HttpResponse response;
    long status;
    const char* message_part;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"not JSON", session_->post_json(base + "/user_check.php", "{oops", kTimeout), 400, "JSON"});
  cases.push_back(
      {"JSON list", session_->post_json(base + "/user_check.php", "[1]", kTimeout), 400, "JSON"});
  cases.push_back({"missing field", session_->post_json(base + "/user_check.php", "{}", kTimeout),
                   400, "phone"});
  cases.push_back({"bad date",
                   session_->get(base + "/get_logs.php",
                                 {{"user_phone", kPhone}, {"start_date", "2025-13-01"}}, kTimeout),
                   400, "start_date"});
  cases.push_back(
      {"bad limit",
       session_->get(base + "/get_logs.php", {{"user_phone", kPhone}, {"limit", "x"}}, kTimeout),
       400, "limit"});
  cases.push_back(
      {"bad time",
       session_->post_json(
           base + "/save_log.php",
           R"({"recorded_at": "yesterday", "user_phone": "13800000000", "device_id": "d"})",
           kTimeout),
       400, "recorded_at"});
  cases.push_back(
      {"unknown path", session_->get(base + "/nothing.php", {}, kTimeout), 404, "nothing.php"});
  cases.push_back(
      {"wrong method", session_->get(base + "/save_log.php", {}, kTimeout), 405, "POST"});
  cases.push_back({"unknown user",
                   session_->get(base + "/get_logs.php", {{"user_phone", "1"}}, kTimeout), 200,
                   "用户不存在"});
  // Deep enough to exhaust a thread's stack when the stored record is written out.
  std::string deep = R"({"recorded_at": "2025-03-01T10:00:00", "user_phone": "13800000000",
                         "device_id": "d", "x": )" +
                     std::string(1000000, '[') + std::string(1000000, ']') + "}";
  cases.push_back(
      {"deep nesting", session_->post_json(base + "/save_log.php", deep, kTimeout), 400, "嵌套"});
  std::string huge = R"({"phone": ")" + std::string(33 * 1024 * 1024, 'x') + R"("})";
  cases.push_back({"oversized body", session_->post_json(base + "/user_check.php", huge, kTimeout),
                   413, "过大"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.response.transport_ok()) << c.response.error;
    EXPECT_EQ(c.response.status, c.status);
    auto body = parse_json(c.response.body);
    ASSERT_TRUE(body && body->is_object()) << c.response.body;
    EXPECT_EQ((*body)["success"], false);
    EXPECT_NE(body->value("message", "").find(c.message_part), std::string::npos)
        << c.response.body;
  }
  EXPECT_EQ(ok_post("/user_check.php", {{"phone", kPhone}})["exists"], true);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerProtocolTest, ::testing::ValuesIn(server_backends()),
                         [](const auto& info) { return info.param; });

TEST(ServerStart, RefusesBadCommandLinesSeedsAndUnmigratedDatabases) {
  TempDir dir;
  const std::string db = (dir.path() / "c.db").string();
  const std::string certs = (dir.path() / "certs").string();
  write_file(dir.path() / "no_phone.json", R"({"users": [{"name": "无号码"}]})");
  write_file(dir.path() / "broken.json", R"({"users": [)");
  auto seed = [&](const char* name) { return (dir.path() / name).string(); };
  const std::vector<std::vector<std::string>> cases = {
      {"serve", "--db", db, "--port", "0", "--cert-dir", certs},  // not migrated
      {"listen", "--db", db, "--port", "0", "--cert-dir", certs},
      {"serve", "--migrate", "--db", db, "--port", "70000", "--cert-dir", certs},
      {"serve", "--migrate", "--db", db, "--port", "0", "--cert-dir", certs, "--colour", "red"},
      {"serve", "--migrate", "--db", db, "--port", "0", "--host", "0.0.0.0"},  // plain HTTP
      {"serve", "--migrate", "--db", db, "--port", "0", "--cert-dir", certs, "--seed",
       seed("missing.json")},
      {"serve", "--migrate", "--db", db, "--port", "0", "--cert-dir", certs, "--seed",
       seed("broken.json")},
      {"serve", "--migrate", "--db", db, "--port", "0", "--cert-dir", certs, "--seed",
       seed("no_phone.json")},
  };
  for (const auto& args : cases)
    EXPECT_THROW(StandinProcess(server_program(), args), std::runtime_error) << args.back();
}

}  // namespace
}  // namespace qa::test
