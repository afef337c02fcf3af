// The service in-process on each backend: the company's policies, hostile requests,
// retention, and the administrator's changes.

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/time.h"
#include "server/admin.h"
#include "server/service/cloud_service.h"
#include "server/service/retention.h"
#include "support/environment.h"
#include "test_database.h"

namespace qa::test {
namespace {

using server::CallRequest;
using server::CloudService;
using server::Policy;

const std::string kAlice = "13800000001";
const std::string kBob = "13800000002";
const std::string kAliceDevice = "a0000000000000000000000000000001";
const std::string kBobDevice = "b0000000000000000000000000000002";

class ServiceTest : public MigratedBackendTest {
 protected:
  void SetUp() override {
    MigratedBackendTest::SetUp();
    if (IsSkipped()) return;
    start(Policy{});
    for (const auto& [phone, device] : {std::pair{kAlice, kAliceDevice}, {kBob, kBobDevice}}) {
      ok_post("/user_register.php",
              {{"phone", phone}, {"name", "用户" + phone}, {"position", "员工"}});
      ok_post("/device_bind.php", bind_body(phone, device));
    }
  }

  void start(Policy policy, double per_address = 0, double per_device = 0) {
    service_.reset();
    by_address_ = std::make_unique<server::RateLimiter>(clock_, per_address);
    by_device_ = std::make_unique<server::RateLimiter>(clock_, per_device);
    service_ = std::make_unique<CloudService>(*db_, policy, "https://cloud.example/api",
                                              *by_address_, *by_device_);
  }

  static Json bind_body(const std::string& phone, const std::string& device) {
    return {{"phone", phone},           {"device_id", device},    {"device_name", "电脑"},
            {"device_type", "windows"}, {"mac_address", nullptr}, {"hostname", "pc-" + phone}};
  }
  static Json log_body(const std::string& phone, const std::string& device,
                       const std::string& at = "2025-03-01T09:00:00.000+08:00") {
    return {{"recorded_at", at},       {"analysis", "写代码"}, {"api_http_status", 200},
            {"raw_response", nullptr}, {"user_phone", phone},  {"device_id", device}};
  }

  server::CallReply call(const std::string& method, const std::string& path, const Json& in,
                         const std::string& peer = "10.0.0.1") {
    CallRequest r{method, path, {}, "", peer};
    if (method == "POST") {
      r.body = dump_compact(in);
    } else {
      for (const auto& [k, v] : in.items()) r.query.emplace_back(k, v.get<std::string>());
    }
    return service_->handle(r);
  }
  Json body_of(const server::CallReply& r) { return parse_json(r.body).value_or(Json()); }
  Json post(const std::string& path, const Json& in) { return body_of(call("POST", path, in)); }
  Json get(const std::string& path, const Json& in) { return body_of(call("GET", path, in)); }
  Json ok_post(const std::string& path, const Json& in) {
    Json b = post(path, in);
    EXPECT_EQ(b["success"], true) << path << " " << b.dump();
    return b;
  }
  long long count(const std::string& table) {
    long long n = 0;
    db_->transact(server::Access::read, [&](server::Connection& c) {
      n = server::int_of(c.query("SELECT COUNT(*) FROM " + table)[0][0]);
    });
    return n;
  }

  FakeClock clock_{std::chrono::system_clock::now()};
  std::unique_ptr<server::RateLimiter> by_address_, by_device_;
  std::unique_ptr<CloudService> service_;
};

TEST_P(ServiceTest, RegistrationFollowsThePolicy) {
  server::Admin admin(*db_, "admin");
  admin.import_allowed_phones("phone,name\n\"13900000001\",甲\n13900000002;乙\n\n");
  struct Case {
    server::Registration mode;
    std::string phone;
    bool registers;
  } cases[] = {
      {server::Registration::closed, "13900000001", false},
      {server::Registration::allow_list, "13900000003", false},
      {server::Registration::allow_list, "13900000002", true},
      {server::Registration::open, "13900000004", true},
  };
  for (const auto& c : cases) {
    Policy p;
    p.registration = c.mode;
    start(p);
    Json r =
        post("/user_register.php", {{"phone", c.phone}, {"name", "新人"}, {"position", "员工"}});
    EXPECT_EQ(r["success"], c.registers) << c.phone << " " << r.dump();
    EXPECT_EQ(post("/user_check.php", {{"phone", c.phone}})["exists"], c.registers);
  }
  EXPECT_EQ(admin.allowed_phones(), (std::vector<std::string>{"13900000001", "13900000002"}));
}

TEST_P(ServiceTest, ABindingAwaitsApprovalWhereAskedAndThenServesSettings) {
  Policy p;
  p.binding = server::Binding::approval;
  start(p);
  const std::string fresh = "c0000000000000000000000000000003";
  Json bind = post("/device_bind.php", bind_body(kAlice, fresh));
  EXPECT_EQ(bind["success"], false);
  EXPECT_EQ(bind["pending"], true);
  EXPECT_EQ(post("/device_check.php", {{"phone", kAlice}, {"device_id", fresh}})["bound"], false);
  Json settings = get("/get_global_settings.php", {{"user_phone", kAlice}, {"device_id", fresh}});
  EXPECT_EQ(settings["success"], false);
  EXPECT_NE(settings.value("message", "").find("未绑定"), std::string::npos);
  EXPECT_EQ(post("/open_keys.php",
                 {{"phone", kAlice}, {"device_id", fresh}, {"action", "get_or_create"}})["success"],
            false);

  server::Admin admin(*db_, "admin");
  ASSERT_EQ(admin.list_devices(std::nullopt, true).size(), 1u);
  admin.approve_device(kAlice, fresh);
  EXPECT_EQ(post("/device_check.php", {{"phone", kAlice}, {"device_id", fresh}})["bound"], true);
  EXPECT_EQ(
      get("/get_global_settings.php", {{"user_phone", kAlice}, {"device_id", fresh}})["success"],
      true);
  // Binding it again keeps it bound.
  EXPECT_EQ(post("/device_bind.php", bind_body(kAlice, fresh))["success"], true);

  admin.unbind_device(kAlice, fresh);
  EXPECT_EQ(post("/device_check.php", {{"phone", kAlice}, {"device_id", fresh}})["bound"], false);
  std::vector<std::string> actions;
  for (const auto& e : admin.audit_entries(10)) actions.push_back(e["action"]);
  EXPECT_EQ(std::vector<std::string>(actions.begin(), actions.begin() + 4),
            (std::vector<std::string>{"device_unbind", "device_bind", "device_approve",
                                      "device_bind_requested"}));
}

TEST_P(ServiceTest, ADisabledUserCanNeitherLogInNorUpload) {
  server::Admin admin(*db_, "admin");
  admin.set_user_disabled(kAlice, true);
  EXPECT_NE(post("/user_check.php", {{"phone", kAlice}}).value("message", "").find("停用"),
            std::string::npos);
  EXPECT_EQ(post("/save_log.php", log_body(kAlice, kAliceDevice))["success"], false);
  admin.set_user_disabled(kAlice, false);
  EXPECT_EQ(post("/save_log.php", log_body(kAlice, kAliceDevice))["success"], true);
}

TEST_P(ServiceTest, NoCallReachesAnotherUsersDevice) {
  ok_post("/save_log.php", log_body(kBob, kBobDevice));
  ok_post("/save_work_summary.php", {{"user_phone", kBob},
                                     {"device_id", kBobDevice},
                                     {"work_date", "2025-03-01"},
                                     {"summary_text", "鲍勃的总结"}});
  struct Case {
    const char* method;
    const char* path;
    Json in;
  } cases[] = {
      {"POST", "/save_log.php", log_body(kAlice, kBobDevice)},
      {"GET", "/get_logs.php", {{"user_phone", kAlice}, {"device_id", kBobDevice}}},
      {"GET", "/get_stats.php", {{"user_phone", kAlice}, {"device_id", kBobDevice}}},
      {"GET", "/get_idle_stats.php", {{"user_phone", kAlice}, {"device_id", kBobDevice}}},
      {"GET",
       "/get_work_summary.php",
       {{"user_phone", kAlice}, {"device_id", kBobDevice}, {"work_date", "2025-03-01"}}},
      {"POST",
       "/save_work_summary.php",
       {{"user_phone", kAlice}, {"device_id", kBobDevice}, {"work_date", "2025-03-01"}}},
      {"POST",
       "/save_idle_stats.php",
       {{"user_phone", kAlice},
        {"device_id", kBobDevice},
        {"work_date", "2025-03-01"},
        {"total_idle_seconds", 1},
        {"idle_session_count", 1},
        {"sessions_json", Json::array()}}},
      {"GET", "/get_global_settings.php", {{"user_phone", kAlice}, {"device_id", kBobDevice}}},
      {"POST",
       "/open_keys.php",
       {{"phone", kAlice}, {"device_id", kBobDevice}, {"action", "get_or_create"}}},
      {"POST",
       "/report_device_status.php",
       {{"phone", kAlice},
        {"device_id", kBobDevice},
        {"client_version", "1.2.1"},
        {"local_config", Json::object()}}},
      {"GET",
       "/find_device.php",
       {{"user_phone", kAlice}, {"mac_address", ""}, {"hostname", "pc-" + kBob}}},
  };
  for (const auto& c : cases) {
    Json r = body_of(call(c.method, c.path, c.in));
    EXPECT_EQ(r["success"], false) << c.path << " " << r.dump();
  }
  EXPECT_EQ(count("activity_logs"), 1);
  EXPECT_EQ(count("work_summaries"), 1);
  EXPECT_EQ(count("idle_stats"), 0);
  EXPECT_EQ(count("device_status"), 0);
  EXPECT_EQ(count("open_keys"), 0);
}

// Every field of every call, in turn, holds text made to break out of a statement;
// each call answers with an envelope, nothing fails inside, and the tables stand.
TEST_P(ServiceTest, InjectionInAnyFieldIsJustText) {
  const std::vector<std::string> payloads = {"x' OR '1'='1", "'); DROP TABLE users; --", "?1 ?2 $1",
                                             "\\\"\\u0000"};
  struct Call {
    const char* method;
    const char* path;
    Json in;
  } calls[] = {
      {"POST", "/user_check.php", {{"phone", kAlice}}},
      {"POST", "/user_register.php", {{"phone", "13900000009"}, {"name", "n"}, {"position", "p"}}},
      {"POST", "/device_check.php", {{"phone", kAlice}, {"device_id", kAliceDevice}}},
      {"POST", "/device_bind.php", bind_body(kAlice, kAliceDevice)},
      {"GET",
       "/find_device.php",
       {{"user_phone", kAlice}, {"mac_address", "m"}, {"hostname", "h"}}},
      {"POST", "/save_log.php", log_body(kAlice, kAliceDevice)},
      {"GET",
       "/get_logs.php",
       {{"user_phone", kAlice}, {"device_id", kAliceDevice}, {"start_date", "2025-03-01"}}},
      {"GET", "/get_stats.php", {{"user_phone", kAlice}}},
      {"GET",
       "/get_employee_timeline.php",
       {{"user_phone", kAlice}, {"start_date", ""}, {"end_date", ""}}},
      {"POST",
       "/save_report.php",
       {{"user_phone", kAlice}, {"report_id", "r1"}, {"status", "done"}}},
      {"GET", "/get_reports.php", {{"user_phone", kAlice}, {"status", "done"}}},
      {"GET", "/get_report.php", {{"user_phone", kAlice}, {"report_id", "r1"}}},
      {"POST", "/delete_report.php", {{"user_phone", kAlice}, {"report_id", "r1"}}},
      {"GET", "/get_idle_stats.php", {{"user_phone", kAlice}, {"device_id", kAliceDevice}}},
      {"POST",
       "/save_work_summary.php",
       {{"user_phone", kAlice}, {"device_id", kAliceDevice}, {"work_date", "2025-03-01"}}},
      {"GET", "/get_work_summary.php", {{"user_phone", kAlice}, {"device_id", kAliceDevice}}},
      {"POST",
       "/open_keys.php",
       {{"phone", kAlice}, {"device_id", kAliceDevice}, {"action", "get_or_create"}}},
      {"POST",
       "/report_device_status.php",
       {{"phone", kAlice},
        {"device_id", kAliceDevice},
        {"client_version", "1"},
        {"local_config", Json::object()}}},
      {"POST", "/check_update.php", {{"platform", "windows"}, {"current_version", "1.2.1"}}},
  };
  const long long users = count("users");
  for (const auto& c : calls) {
    for (const auto& [key, value] : c.in.items()) {
      if (!value.is_string()) continue;
      for (const auto& bad : payloads) {
        Json in = c.in;
        in[key] = bad;
        auto reply = call(c.method, c.path, in);
        Json body = body_of(reply);
        EXPECT_TRUE(body.is_object() && body.contains("success")) << c.path << " " << key;
        EXPECT_LT(reply.status, 500) << c.path << " " << key << " " << reply.body;
      }
    }
  }
  EXPECT_GE(count("users"), users);
  EXPECT_EQ(post("/user_check.php", {{"phone", kBob}})["exists"], true);
}

TEST_P(ServiceTest, RateLimitsHoldPerAddressAndPerDevice) {
  start(Policy{}, 3, 2);
  auto check = [&](const std::string& peer) {
    return call("POST", "/device_check.php", {{"phone", kAlice}, {"device_id", kAliceDevice}}, peer)
        .status;
  };
  EXPECT_EQ(check("10.0.0.1"), 200);
  EXPECT_EQ(check("10.0.0.1"), 200);
  EXPECT_EQ(check("10.0.0.1"), 429);  // the device's two are used up
  EXPECT_EQ(call("POST", "/user_check.php", {{"phone", kAlice}}, "10.0.0.1").status, 429);
  EXPECT_EQ(call("POST", "/user_check.php", {{"phone", kAlice}}, "10.0.0.2").status, 200);
  clock_.advance(std::chrono::seconds(30));  // one token back for the device, 1.5 for the address
  EXPECT_EQ(check("10.0.0.3"), 200);
  auto refused = call("POST", "/device_check.php", {{"phone", kAlice}, {"device_id", kAliceDevice}},
                      "10.0.0.3");
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(body_of(refused).value("message", "").find("频繁"), std::string::npos);
}

TEST_P(ServiceTest, RetentionDeletesOnlyWhatIsOlderThanThePeriod) {
  auto today = local_date(clock_.now());
  auto day = [&](int ago) { return format_date(add_days(*parse_date(today), -ago)); };
  for (int ago : {40, 31, 30, 1})
    ok_post("/save_log.php", log_body(kAlice, kAliceDevice, day(ago) + "T10:00:00.000+08:00"));
  ok_post("/save_idle_stats.php", {{"user_phone", kAlice},
                                   {"device_id", kAliceDevice},
                                   {"work_date", day(31)},
                                   {"total_idle_seconds", 5},
                                   {"idle_session_count", 1},
                                   {"sessions_json", Json::array()}});
  ok_post("/save_report.php",
          {{"user_phone", kAlice}, {"report_id", "old"}, {"created_at", day(60)}});
  auto r = server::sweep_retention(*db_, 30, clock_.now());
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(r.idle_days, 1);
  Json left = get("/get_logs.php", {{"user_phone", kAlice}});
  EXPECT_EQ(left["total"], 2);
  EXPECT_EQ(count("reports"), 1);  // reports are the user's documents
  EXPECT_EQ(server::sweep_retention(*db_, 0, clock_.now()).records, 0);
}

TEST_P(ServiceTest, SettingsAndUpdatesSetByTheAdministratorReachTheProgram) {
  server::Admin admin(*db_, "admin");
  admin.set_settings("", {{"interval_sec", 90}, {"ark_api_key", "secret-key"}});
  Json got = get("/get_global_settings.php", {{"user_phone", kAlice}, {"device_id", kAliceDevice}});
  EXPECT_EQ(got["data"]["interval_sec"], 90);
  admin.set_settings(kBob, {{"interval_sec", 300}});
  EXPECT_EQ(get("/get_global_settings.php",
                {{"user_phone", kBob}, {"device_id", kBobDevice}})["data"]["interval_sec"],
            300);
  EXPECT_EQ(admin.get_settings("")["interval_sec"], 90);
  EXPECT_EQ(admin.audit_entries(1)[0]["detail"].dump().find("secret-key"), std::string::npos);

  EXPECT_THROW(
      admin.publish_update("windows", "1.3.0", "setup.exe", "bytes", std::string(64, '0'), true),
      server::AdminError);
  admin.publish_update("windows", "1.3.0", "setup.exe", "bytes", sha256_hex("bytes"), true);
  Json offer = post("/check_update.php", {{"platform", "windows"}, {"current_version", "1.2.1"}});
  EXPECT_EQ(offer["has_update"], true);
  EXPECT_EQ(offer["update"]["update_type"], "force");
  EXPECT_EQ(offer["update"]["file_hash"], sha256_hex("bytes"));
  EXPECT_EQ(offer["update"]["download_url"],
            "https://cloud.example/api/download/windows/setup.exe");
  EXPECT_EQ(call("GET", "/download/windows/setup.exe", Json::object()).body, "bytes");
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceTest, ::testing::ValuesIn(server_backends()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qa::test
