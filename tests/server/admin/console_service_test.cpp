// The administrator's console API on a real SQLite database, with a fake clock: sign-in
// and lock-out, sessions, the CSRF rules, roles, and that what it changes is what the
// desktop protocol then serves.

// Built only where the server has its console (libsodium).
#if defined(QA_SERVER_CONSOLE)

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/crypto.h"
#include "core/files.h"
#include "core/time.h"
#include "server/admin/console_service.h"
#include "server/db/migrations.h"
#include "server/db/open_database.h"
#include "server/service/cloud_service.h"
#include "server/service/store.h"
#include "server/test_database.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace qa::test {
namespace {

using namespace qa::server;

constexpr const char* kHost = "127.0.0.1:8443";
constexpr const char* kOrigin = "https://127.0.0.1:8443";
const std::string kPhone = "13800000000";
const std::string kDevice = "0123456789abcdef0123456789abcdef";

class ConsoleTest : public MigratedBackendTest {
 protected:
  void SetUp() override {
    MigratedBackendTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(dir_.path() / "dist" / "assets");
    write_file(dir_.path() / "dist" / "index.html", "<!doctype html><title>console</title>");
    write_file(dir_.path() / "dist" / "assets" / "index-abc.js", "console.log(1)");
    db_->transact(Access::write, [&](Connection& c) {
      add_console_account(c, "boss", hash_password("boss password 1", lowest_cost()),
                          ConsoleRole::administrator);
      add_console_account(c, "watcher", hash_password("viewer password 1", lowest_cost()),
                          ConsoleRole::viewer);
      store_user(c, {kPhone, "张三", "工程师", std::string("研发部")});
      store_device(c,
                   {kPhone, kDevice, "办公电脑", std::string("Linux"), std::nullopt,
                    std::string("office-pc")},
                   "pending");
    });
    clock_.set(std::chrono::system_clock::from_time_t(1'800'000'000));
    ConsoleOptions options;
    options.dist_dir = dir_.path() / "dist";
    options.cost = lowest_cost();
    options.trusted_origins = {"https://admin.example.com"};
    console_ = std::make_unique<ConsoleService>(*db_, clock_, Policy{}, options);
  }

  ConsoleRequest request(const std::string& method, const std::string& path, const Json& body = {},
                         const std::string& cookie = "", const std::string& csrf = "") {
    ConsoleRequest r;
    r.method = method;
    r.path = path;
    r.tls = true;
    r.peer = "10.0.0.9";
    r.headers["host"] = kHost;
    if (method == "POST") r.headers["origin"] = kOrigin;
    if (!body.is_null()) r.body = dump_compact(body);
    if (!cookie.empty()) r.headers["cookie"] = "other=1; " + cookie;
    if (!csrf.empty()) r.headers["x-csrf-token"] = csrf;
    return r;
  }

  struct Answer {
    int status;
    Json body;
    std::string set_cookie;
  };
  Answer send(const ConsoleRequest& r) {
    ConsoleReply reply = console_->handle(r);
    Answer a{reply.reply.status, parse_json(reply.reply.body).value_or(Json()), ""};
    for (const auto& [k, v] : reply.headers)
      if (k == "Set-Cookie") a.set_cookie = v;
    return a;
  }

  struct Signed {
    std::string cookie, csrf;
  };
  Signed sign_in(const std::string& user, const std::string& password) {
    Answer a = send(request("POST", "/api/login", {{"username", user}, {"password", password}}));
    EXPECT_EQ(a.status, 200) << a.body.dump();
    std::string cookie = a.set_cookie.substr(0, a.set_cookie.find(';'));
    return {cookie, string_at(a.body["data"], "csrf_token")};
  }
  Answer change(const Signed& s, const std::string& path, const Json& body) {
    return send(request("POST", path, body, s.cookie, s.csrf));
  }
  Answer read(const Signed& s, const std::string& path,
              std::vector<std::pair<std::string, std::string>> query = {}) {
    ConsoleRequest r = request("GET", path, {}, s.cookie);
    r.query = std::move(query);
    return send(r);
  }

  long long count(const std::string& sql) {
    long long n = 0;
    db_->transact(Access::read, [&](Connection& c) { n = int_of(c.query(sql)[0][0]); });
    return n;
  }

  // The desktop protocol on the same database.
  Json protocol(const std::string& method, const std::string& path, const Json& in) {
    RateLimiter none(clock_, 0);
    CloudService service(*db_, Policy{}, "https://127.0.0.1:8443/api", none, none);
    CallRequest call{method, path, {}, "", "10.0.0.7"};
    if (method == "GET") {
      for (const auto& [k, v] : in.items()) call.query.emplace_back(k, v.get<std::string>());
    } else {
      call.body = dump_compact(in);
    }
    return parse_json(service.handle(call).body).value_or(Json());
  }

  TempDir dir_;
  FakeClock clock_;
  std::unique_ptr<ConsoleService> console_;
};

TEST_P(ConsoleTest, SignInSetsAStrictHttpOnlySecureCookieAndSignOutEndsTheSession) {
  Answer a =
      send(request("POST", "/api/login", {{"username", "boss"}, {"password", "boss password 1"}}));
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(string_at(a.body["data"], "role"), "administrator");
  EXPECT_EQ(a.set_cookie.rfind("__Host-qa_console=", 0), 0u) << a.set_cookie;
  for (const char* attribute : {"HttpOnly", "SameSite=Strict", "Secure", "Path=/"})
    EXPECT_NE(a.set_cookie.find(attribute), std::string::npos) << attribute;
  std::string cookie = a.set_cookie.substr(0, a.set_cookie.find(';'));
  std::string csrf = string_at(a.body["data"], "csrf_token");
  // The database holds the token's digest only.
  EXPECT_EQ(count("SELECT COUNT(*) FROM console_sessions WHERE token_hash = '" +
                  cookie.substr(cookie.find('=') + 1) + "'"),
            0);
  EXPECT_EQ(send(request("GET", "/api/session", {}, cookie)).status, 200);
  EXPECT_EQ(send(request("POST", "/api/logout", Json::object(), cookie, csrf)).status, 200);
  EXPECT_EQ(send(request("GET", "/api/session", {}, cookie)).status, 401);
}

TEST_P(ConsoleTest, PlainLoopbackHttpGetsACookieWithoutSecure) {
  ConsoleRequest r =
      request("POST", "/api/login", {{"username", "boss"}, {"password", "boss password 1"}});
  r.tls = false;
  r.headers["origin"] = "http://127.0.0.1:8443";
  Answer a = send(r);
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.set_cookie.rfind("qa_console=", 0), 0u);
  EXPECT_EQ(a.set_cookie.find("Secure"), std::string::npos);
  EXPECT_NE(a.set_cookie.find("HttpOnly"), std::string::npos);
}

TEST_P(ConsoleTest, RepeatedFailuresLockTheAccountUntilTheLockRunsOut) {
  for (int i = 0; i < 4; ++i) {
    Answer a = send(request("POST", "/api/login", {{"username", "boss"}, {"password", "guess"}}));
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(string_at(a.body, "message"), "用户名或密码错误");
  }
  Answer fifth = send(request("POST", "/api/login", {{"username", "boss"}, {"password", "guess"}}));
  EXPECT_EQ(fifth.status, 429);
  EXPECT_NE(string_at(fifth.body, "message").find("账号已锁定"), std::string::npos);
  // Even the right password waits for the lock.
  EXPECT_EQ(
      send(request("POST", "/api/login", {{"username", "boss"}, {"password", "boss password 1"}}))
          .status,
      429);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'console_locked'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'console_login_failed'"), 4);
  clock_.advance(std::chrono::minutes(15));
  sign_in("boss", "boss password 1");
}

TEST_P(ConsoleTest, SignInsFromOneAddressAreLimited) {
  auto attempt = [&](const std::string& peer) {
    ConsoleRequest r = request("POST", "/api/login", {{"username", "nobody"}, {"password", "x"}});
    r.peer = peer;
    return send(r).status;
  };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(attempt("10.0.0.9"), 401);
  EXPECT_EQ(attempt("10.0.0.9"), 429);
  EXPECT_EQ(attempt("10.0.0.10"), 401);
  clock_.advance(std::chrono::seconds(6));  // one attempt's worth refilled
  EXPECT_EQ(attempt("10.0.0.9"), 401);
}

TEST_P(ConsoleTest, AnUnknownNameGetsTheSameAnswerAsAWrongPassword) {
  Answer a = send(
      request("POST", "/api/login", {{"username", "nobody"}, {"password", "boss password 1"}}));
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(string_at(a.body, "message"), "用户名或密码错误");
}

TEST_P(ConsoleTest, AnUnusedSessionEnds) {
  Signed s = sign_in("boss", "boss password 1");
  clock_.advance(std::chrono::minutes(29));
  EXPECT_EQ(read(s, "/api/users").status, 200);
  clock_.advance(std::chrono::minutes(29));  // used 29 minutes ago: still alive
  EXPECT_EQ(read(s, "/api/users").status, 200);
  clock_.advance(std::chrono::minutes(31));
  EXPECT_EQ(read(s, "/api/users").status, 401);
}

TEST_P(ConsoleTest, ChangesNeedTheSessionsTokenAndThisServersOrigin) {
  Signed s = sign_in("boss", "boss password 1");
  const Json body = {{"phone", kPhone}, {"device_id", kDevice}};
  struct Case {
    const char* name;
    std::function<void(ConsoleRequest&)> alter;
    int status;
  };
  const std::vector<Case> cases = {
      {"no token", [](ConsoleRequest& r) { r.headers.erase("x-csrf-token"); }, 403},
      {"a wrong token", [](ConsoleRequest& r) { r.headers["x-csrf-token"] = std::string(64, 'a'); },
       403},
      {"another origin", [](ConsoleRequest& r) { r.headers["origin"] = "https://evil.example"; },
       403},
      {"the same host over http",
       [](ConsoleRequest& r) { r.headers["origin"] = "http://127.0.0.1:8443"; }, 403},
      {"neither origin nor referer", [](ConsoleRequest& r) { r.headers.erase("origin"); }, 403},
      {"an opaque origin", [](ConsoleRequest& r) { r.headers["origin"] = "null"; }, 403},
      {"a referer of another site",
       [](ConsoleRequest& r) {
         r.headers.erase("origin");
         r.headers["referer"] = "https://evil.example/admin/";
       },
       403},
  };
  for (const auto& c : cases) {
    ConsoleRequest r = request("POST", "/api/devices/approve", body, s.cookie, s.csrf);
    c.alter(r);
    EXPECT_EQ(send(r).status, c.status) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM devices WHERE status = 'bound'"), 0);

  ConsoleRequest by_referer = request("POST", "/api/devices/reject", body, s.cookie, s.csrf);
  by_referer.headers.erase("origin");
  by_referer.headers["referer"] = std::string(kOrigin) + "/admin/#/users";
  EXPECT_EQ(send(by_referer).status, 200);
  ConsoleRequest proxied = request("POST", "/api/devices/approve", body, s.cookie, s.csrf);
  proxied.headers["origin"] = "https://admin.example.com";
  EXPECT_EQ(send(proxied).status, 200);
}

TEST_P(ConsoleTest, AViewerReadsEverythingAndChangesNothing) {
  Signed s = sign_in("watcher", "viewer password 1");
  for (const char* path :
       {"/api/users", "/api/devices", "/api/settings", "/api/updates", "/api/audit"})
    EXPECT_EQ(read(s, path).status, 200) << path;
  long long audit_before = count("SELECT COUNT(*) FROM audit_log");
  for (const char* path :
       {"/api/users/add", "/api/users/import", "/api/users/disable", "/api/devices/approve",
        "/api/devices/reject", "/api/devices/unbind", "/api/settings", "/api/updates/publish"}) {
    Answer a = change(s, path,
                      {{"phone", kPhone},
                       {"device_id", kDevice},
                       {"disabled", true},
                       {"name", "李四"},
                       {"users", Json::array()},
                       {"interval_sec", 30}});
    EXPECT_EQ(a.status, 403) << path;
    EXPECT_EQ(string_at(a.body, "message"), "只读账号不能修改") << path;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), audit_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM devices WHERE status = 'pending'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE disabled = 1"), 0);
}

TEST_P(ConsoleTest, AnApprovedDeviceGetsTheSettingsTheConsoleSaved) {
  Signed s = sign_in("boss", "boss password 1");
  const Json fetch = {{"user_phone", kPhone}, {"device_id", kDevice}};
  EXPECT_FALSE(truthy_at(protocol("GET", "/get_global_settings.php", fetch), "success"));
  Answer pending = read(s, "/api/devices", {{"state", "pending"}});
  ASSERT_EQ(pending.body["data"].size(), 1u);
  ASSERT_EQ(change(s, "/api/devices/approve", {{"phone", kPhone}, {"device_id", kDevice}}).status,
            200);

  Answer saved = change(s, "/api/settings",
                        {{"interval_sec", 45},
                         {"mouse_idle_cycles", 20},
                         {"ark_model", "doubao-seed-2-0-pro-260215"},
                         {"analysis_prompt", "描述屏幕"},
                         {"report_system_prompt", ""},
                         {"ark_api_key", "  ark-secret-key-value-9876 "}});
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  const Json& view = saved.body["data"]["settings"];
  EXPECT_EQ(string_at(view, "ark_api_key_masked"), "ark-********9876");
  EXPECT_EQ(saved.body.dump().find("secret-key"), std::string::npos);

  Json got = protocol("GET", "/get_global_settings.php", fetch);
  ASSERT_TRUE(truthy_at(got, "success")) << got.dump();
  EXPECT_EQ(got["data"]["interval_sec"], 45);
  EXPECT_EQ(got["data"]["ark_api_key"], "ark-secret-key-value-9876");
  EXPECT_EQ(got["data"]["ark_model"], "doubao-seed-2-0-pro-260215");

  // Leaving the key out keeps it; the log says it changed once and never holds it.
  change(s, "/api/settings",
         {{"interval_sec", 60},
          {"mouse_idle_cycles", 20},
          {"ark_model", "doubao-seed-2-0-pro-260215"}});
  EXPECT_EQ(protocol("GET", "/get_global_settings.php", fetch)["data"]["ark_api_key"],
            "ark-secret-key-value-9876");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE detail LIKE '%secret-key%'"), 0);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM audit_log WHERE action IN ('device_approve', 'settings_update')"),
      3);
}

TEST_P(ConsoleTest, SettingsOutsideTheDesktopsBoundsAreRefusedAndChangeNothing) {
  Signed s = sign_in("boss", "boss password 1");
  const Json good = {{"interval_sec", 120},
                     {"mouse_idle_cycles", 10},
                     {"ark_model", "doubao-seed-2-0-mini-260215"},
                     {"analysis_prompt", "p"},
                     {"report_system_prompt", ""}};
  struct Case {
    const char* key;
    Json value;
  };
  const std::vector<Case> cases = {
      {"interval_sec", 9},
      {"interval_sec", 86401},
      {"interval_sec", 30.5},
      {"interval_sec", "30"},
      {"mouse_idle_cycles", 0},
      {"mouse_idle_cycles", 501},
      {"ark_model", " doubao-seed-2-0-mini-260215"},
      {"ark_model", "gpt"},
      {"analysis_prompt", std::string(16001, 'x')},
      {"analysis_prompt", 5},
      {"ark_api_key", "line\nbreak"},
      {"ark_api_key", 42},
  };
  for (const auto& c : cases) {
    Json body = good;
    body[c.key] = c.value;
    Answer a = change(s, "/api/settings", body);
    EXPECT_EQ(a.status, 400) << c.key << " " << c.value.dump().substr(0, 40);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM global_settings"), 0);
  Json edge = good;
  edge["interval_sec"] = 10;
  edge["analysis_prompt"] = std::string(16000, 'x');
  EXPECT_EQ(change(s, "/api/settings", edge).status, 200);
}

TEST_P(ConsoleTest, APublishedInstallerIsHashedOnArrivalAndOffered) {
  Signed s = sign_in("boss", "boss password 1");
  ConsoleRequest r = request("POST", "/api/updates/publish", {}, s.cookie, s.csrf);
  const std::string installer = "MZ installer bytes \x01\x02";
  r.parts = {{"platform", "", "", "windows"},
             {"version", "", "", "1.3.0"},
             {"forced", "", "", "1"},
             {"file", "../../setup 1.3.0.exe", "application/octet-stream", installer}};
  Answer a = send(r);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(string_at(a.body["data"], "file_hash"), sha256_hex(installer));
  EXPECT_EQ(string_at(a.body["data"], "update_type"), "force");
  // A name that is not plain gets one of ours.
  EXPECT_EQ(string_at(a.body["data"], "file_name"), "orvessa-windows-1.3.0.exe");
  Json offer = protocol("POST", "/check_update.php",
                        {{"platform", "windows"}, {"current_version", "1.2.1"}});
  ASSERT_TRUE(truthy_at(offer, "has_update")) << offer.dump();
  EXPECT_EQ(offer["update"]["version"], "1.3.0");
  EXPECT_EQ(offer["update"]["file_hash"], sha256_hex(installer));
  EXPECT_EQ(offer["update"]["update_type"], "force");

  for (const char* version : {"", "1.3", "v1.3.0", "1.3.0-beta", "1..3"}) {
    ConsoleRequest bad = r;
    bad.parts[1].content = version;
    int expected = std::string(version) == "1.3" ? 200 : 400;
    EXPECT_EQ(send(bad).status, expected) << version;
  }
}

TEST_P(ConsoleTest, ImportStoresTheGoodRowsAndListsTheBadOnes) {
  Signed s = sign_in("boss", "boss password 1");
  Answer a =
      change(s, "/api/users/import",
             {{"users",
               Json::array({
                   {{"line", 2}, {"phone", "13900000001"}, {"name", "李四"}, {"position", "产品"}},
                   {{"line", 3}, {"phone", kPhone}, {"name", "张三丰"}, {"position", "架构师"}},
                   {{"line", 4}, {"phone", "12'; DROP TABLE users;--"}, {"name", "x"}},
                   {{"line", 5}, {"phone", "13900000002"}, {"name", ""}},
               })}});
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["data"]["added"], 1);
  EXPECT_EQ(a.body["data"]["updated"], 1);
  ASSERT_EQ(a.body["data"]["rejected"].size(), 2u);
  EXPECT_EQ(a.body["data"]["rejected"][0]["line"], 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
  Answer hit = read(s, "/api/users", {{"q", "张三"}});
  ASSERT_EQ(hit.body["data"]["items"].size(), 1u);
  EXPECT_EQ(hit.body["data"]["items"][0]["name"], "张三丰");
  // The search is for the text itself, LIKE's wildcards included.
  EXPECT_EQ(read(s, "/api/users", {{"q", "%"}}).body["data"]["total"], 0);
}

TEST_P(ConsoleTest, ThePageIsServedAndNothingOutsideItsFolder) {
  struct Case {
    const char* path;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"/", 200},
                                         {"/assets/index-abc.js", 200},
                                         {"/../server.db", 404},
                                         {"/assets/../../server.db", 404},
                                         {"/.hidden", 404},
                                         {"/assets/", 404},
                                         {"/nothing.js", 404}}) {
    ConsoleReply r = console_->handle(request("GET", c.path));
    EXPECT_EQ(r.reply.status, c.status) << c.path;
  }
  ConsoleReply bare = console_->handle(request("GET", ""));
  EXPECT_EQ(bare.reply.status, 301);
  EXPECT_EQ(bare.headers.front(), (std::pair<std::string, std::string>{"Location", "/admin/"}));
  ConsoleReply page = console_->handle(request("GET", "/"));
  bool framing_refused = false;
  for (const auto& [k, v] : page.headers)
    if (k == "Content-Security-Policy")
      framing_refused = v.find("frame-ancestors 'none'") != std::string::npos;
  EXPECT_TRUE(framing_refused);
}

TEST_P(ConsoleTest, TheTeamsDayAndTheDeviceStatusComeFromWhatTheDesktopUploaded) {
  // The server stamps arrivals with the real time; the console's clock follows it here.
  clock_.set(std::chrono::system_clock::now());
  Signed s = sign_in("boss", "boss password 1");
  ASSERT_EQ(change(s, "/api/devices/approve", {{"phone", kPhone}, {"device_id", kDevice}}).status,
            200);
  const Json who = {{"user_phone", kPhone}, {"device_id", kDevice}};
  auto upload = [&](const std::string& path, Json fields) {
    fields.update(who);
    Json r = protocol("POST", path, fields);
    ASSERT_TRUE(truthy_at(r, "success")) << path << " " << r.dump();
  };
  upload("/save_log.php", {{"recorded_at", "2026-12-21T09:00:00.000+08:00"},
                           {"prompt", "p"},
                           {"model", "m"},
                           {"api_http_status", 200},
                           {"analysis", "在写单元测试"},
                           {"api_error", nullptr},
                           {"raw_response", nullptr}});
  upload("/save_log.php", {{"recorded_at", "2026-12-21T09:02:00.000+08:00"},
                           {"prompt", "p"},
                           {"model", "m"},
                           {"api_http_status", 0},
                           {"analysis", nullptr},
                           {"api_error", "请求超时"},
                           {"raw_response", nullptr}});
  upload("/save_idle_stats.php", {{"work_date", "2026-12-21"},
                                  {"total_idle_seconds", 600},
                                  {"idle_session_count", 2},
                                  {"sessions_json", Json::array()}});
  upload("/save_report.php", {{"report_id", "r1"},
                              {"report_type", "daily"},
                              {"title", "12月21日日报"},
                              {"status", "completed"},
                              {"created_at", "2026-12-21T18:00:00.000+08:00"}});
  upload("/save_work_summary.php", {{"work_date", "2026-12-21"},
                                    {"summary_text", "上午写测试"},
                                    {"model", "m"},
                                    {"logs_count", 2},
                                    {"token_used", 0},
                                    {"api_http_status", 200},
                                    {"raw_response", nullptr}});

  Answer day = read(s, "/api/team/day", {{"phone", kPhone}, {"date", "2026-12-21"}});
  ASSERT_EQ(day.status, 200) << day.body.dump();
  const Json& d = day.body["data"];
  ASSERT_EQ(d["records"].size(), 2u);
  EXPECT_EQ(d["records"][0]["analysis"], "在写单元测试");
  EXPECT_EQ(d["records"][1]["analysis"], "（未分析：请求超时）");
  EXPECT_EQ(d["idle"]["total_idle_seconds"], 600);
  EXPECT_EQ(d["idle"]["idle_session_count"], 2);
  ASSERT_EQ(d["reports"].size(), 1u);
  EXPECT_EQ(d["reports"][0]["title"], "12月21日日报");
  EXPECT_EQ(d["summary"], "上午写测试");
  EXPECT_EQ(read(s, "/api/team/day", {{"phone", kPhone}, {"date", "2026-12-22"}})
                .body["data"]["records"]
                .size(),
            0u);

  Answer week = read(s, "/api/team/activity",
                     {{"phone", kPhone}, {"start_date", "2026-12-21"}, {"end_date", "2026-12-27"}});
  ASSERT_EQ(week.body["data"].size(), 1u);
  EXPECT_EQ(week.body["data"][0],
            Json({{"date", "2026-12-21"}, {"records", 2}, {"idle_seconds", 600}}));
  EXPECT_EQ(read(s, "/api/team/activity",
                 {{"phone", kPhone}, {"start_date", "2026-01-01"}, {"end_date", "2026-12-31"}})
                .status,
            400);

  Json device = read(s, "/api/devices").body["data"][0];
  EXPECT_EQ(device["online"], true);
  EXPECT_EQ(device["last_error"], "请求超时");
  clock_.advance(std::chrono::minutes(36));
  s = sign_in("boss", "boss password 1");
  EXPECT_EQ(read(s, "/api/devices").body["data"][0]["online"], false);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConsoleTest, ::testing::ValuesIn(server_backends()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qa::test

#endif  // QA_SERVER_CONSOLE
