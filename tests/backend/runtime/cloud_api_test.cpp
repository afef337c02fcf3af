#include "backend/runtime/cloud_api.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/cloud_fixture.h"

namespace qa {
namespace {

using test::CloudFixture;
using test::no_answer;
using test::TEST_DEVICE;
using test::TEST_PHONE;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Call = std::function<Json(CloudAPI&)>;

class CloudApiTest : public CloudFixture {};

const MachineFacts NO_MAC{std::nullopt, "host-1", "Linux"};

// ---- What each call sends ----

struct PostCase {
  const char* name;
  Call call;
  const char* path;
  const char* body;
  MachineFacts machine = {"4d:5e", "host-1", "Linux"};
  PlatformKind platform = PlatformKind::other;
};

TEST_F(CloudApiTest, PostBodiesAreExact) {
  const PostCase cases[] = {
      {"check_user", [](CloudAPI& c) { return c.check_user("13900000000"); }, "/api/user_check.php",
       R"({"phone":"13900000000"})"},
      {"register", [](CloudAPI& c) { return c.register_user("139", "张三", "工程师"); },
       "/api/user_register.php", R"({"phone":"139","name":"张三","position":"工程师"})"},
      {"register_empty_department",
       [](CloudAPI& c) { return c.register_user("139", "张三", "工程师", ""); },
       "/api/user_register.php", R"({"phone":"139","name":"张三","position":"工程师"})"},
      {"register_department",
       [](CloudAPI& c) { return c.register_user("139", std::nullopt, "工程师", "研发"); },
       "/api/user_register.php",
       R"({"phone":"139","name":null,"position":"工程师","department":"研发"})"},
      {"check_device", [](CloudAPI& c) { return c.check_device(); }, "/api/device_check.php",
       R"({"phone":"13800000000","device_id":"dev-1"})"},
      {"bind_device", [](CloudAPI& c) { return c.bind_device("我的电脑"); }, "/api/device_bind.php",
       R"({"phone":"13800000000","device_id":"dev-1","device_name":"我的电脑","device_type":"Linux","mac_address":"4d:5e","hostname":"host-1"})"},
      {"bind_device_no_mac", [](CloudAPI& c) { return c.bind_device("pc"); },
       "/api/device_bind.php",
       R"({"phone":"13800000000","device_id":"dev-1","device_name":"pc","device_type":"Linux","mac_address":null,"hostname":"host-1"})",
       NO_MAC},
      {"save_log",
       [](CloudAPI& c) {
         Json record = Json::parse(R"({"analysis":"写代码","device_id":"stale","n":1})");
         Json reply = c.save_log(record);
         EXPECT_EQ(record["user_phone"], TEST_PHONE);  // set on the caller's record
         return reply;
       },
       "/api/save_log.php",
       R"({"analysis":"写代码","device_id":"dev-1","n":1,"user_phone":"13800000000"})"},
      {"open_key", [](CloudAPI& c) { return c.get_open_api_key(); }, "/api/open_keys.php",
       R"({"phone":"13800000000","device_id":"dev-1","action":"get_or_create"})"},
      {"open_key_regenerate", [](CloudAPI& c) { return c.get_open_api_key(true); },
       "/api/open_keys.php",
       R"({"phone":"13800000000","device_id":"dev-1","action":"regenerate"})"},
      {"check_update", [](CloudAPI& c) { return c.check_update("1.2.1"); }, "/api/check_update.php",
       R"({"platform":"windows","current_version":"1.2.1"})"},
      {"check_update_mac",
       [](CloudAPI& c) { return c.check_update("1.2.1"); },
       "/api/check_update.php",
       R"({"platform":"macos","current_version":"1.2.1"})",
       {"4d:5e", "host-1", "macOS"},
       PlatformKind::macos},
      {"device_status",
       [](CloudAPI& c) {
         return c.report_device_status("1.2.1", Json{{"interval_sec", 60}});
       },
       "/api/report_device_status.php",
       R"({"phone":"13800000000","device_id":"dev-1","client_version":"1.2.1","local_config":{"interval_sec":60}})"},
      {"save_report",
       [](CloudAPI& c) {
         return c.save_report(Json::parse(R"({"title":"日报","user_phone":"x","report_id":"r1"})"));
       },
       "/api/save_report.php", R"({"user_phone":"13800000000","title":"日报","report_id":"r1"})"},
      {"delete_report", [](CloudAPI& c) { return c.delete_report("r1"); }, "/api/delete_report.php",
       R"({"user_phone":"13800000000","report_id":"r1"})"},
      {"idle_stats",
       [](CloudAPI& c) {
         return c.save_idle_stats("2025-03-01", 300, 1,
                                  Json::parse(R"([{"start":"a","end":"b","duration":300}])"));
       },
       "/api/save_idle_stats.php",
       R"({"user_phone":"13800000000","device_id":"dev-1","work_date":"2025-03-01","total_idle_seconds":300,"idle_session_count":1,"sessions_json":[{"start":"a","end":"b","duration":300}]})"},
      {"work_summary",
       [](CloudAPI& c) {
         return c.save_work_summary(
             Json::parse(R"({"work_date":"2025-03-01","summary_text":"s"})"));
       },
       "/api/save_work_summary.php",
       R"({"user_phone":"13800000000","device_id":"dev-1","work_date":"2025-03-01","summary_text":"s"})"},
  };
  for (const PostCase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_requests();
    auto api = client(TEST_PHONE, c.machine, c.platform);
    c.call(*api);
    const test::Request r = only_request();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.raw_query, "");
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Authorization"), "");
  }
}

struct GetCase {
  const char* name;
  Call call;
  const char* path;
  Pairs query;
  std::optional<std::string> phone = TEST_PHONE;
  MachineFacts machine = {"4d:5e", "host-1", "Linux"};
};

TEST_F(CloudApiTest, GetQueriesAreExact) {
  const std::string P = TEST_PHONE;
  const std::string D = TEST_DEVICE;
  auto recover = [](CloudAPI& c) { return Json(c.try_recover_device_id()); };
  const GetCase cases[] = {
      {"recover",
       recover,
       "/api/find_device.php",
       {{"user_phone", P}, {"mac_address", "4d:5e"}, {"hostname", "host-1"}}},
      {"recover_no_mac",
       recover,
       "/api/find_device.php",
       {{"user_phone", P}, {"mac_address", ""}, {"hostname", "host-1"}},
       P,
       NO_MAC},
      {"recover_logged_out",
       recover,
       "/api/find_device.php",
       {{"mac_address", "4d:5e"}, {"hostname", "host-1"}},
       std::nullopt},
      {"get_logs",
       [](CloudAPI& c) {
         return c.get_logs({{"start_date", "2025-03-01"},
                            {"end_date", "2025-03-02"},
                            {"limit", 10},
                            {"page", 2}});
       },
       "/api/get_logs.php",
       {{"start_date", "2025-03-01"},
        {"end_date", "2025-03-02"},
        {"limit", "10"},
        {"page", "2"},
        {"user_phone", P},
        {"device_id", D}}},
      {"get_logs_own_device",
       [](CloudAPI& c) {
         return c.get_logs({{"device_id", "dev-9"}, {"page", 1}, {"skip", nullptr}});
       },
       "/api/get_logs.php",
       {{"device_id", "dev-9"}, {"page", "1"}, {"user_phone", P}}},
      {"user_logs",
       [](CloudAPI& c) { return c.get_user_logs(); },
       "/api/get_logs.php",
       {{"user_phone", P}, {"limit", "100"}, {"page", "1"}}},
      {"user_logs_dates",
       [](CloudAPI& c) { return c.get_user_logs("2025-03-01", "", 5, 3); },
       "/api/get_logs.php",
       {{"user_phone", P}, {"limit", "5"}, {"page", "3"}, {"start_date", "2025-03-01"}}},
      {"stats",
       [](CloudAPI& c) { return c.get_stats(); },
       "/api/get_stats.php",
       {{"user_phone", P}, {"device_id", D}}},
      {"stats_given",
       [](CloudAPI& c) { return c.get_stats("2025-03-01", "2025-03-31", "dev-9"); },
       "/api/get_stats.php",
       {{"user_phone", P},
        {"device_id", "dev-9"},
        {"start_date", "2025-03-01"},
        {"end_date", "2025-03-31"}}},
      {"settings",
       [](CloudAPI& c) { return c.get_settings(); },
       "/api/get_global_settings.php",
       {{"user_phone", P}, {"device_id", D}}},
      {"reports",
       [](CloudAPI& c) { return c.get_reports(); },
       "/api/get_reports.php",
       {{"user_phone", P}, {"page", "1"}, {"limit", "50"}}},
      {"reports_status",
       [](CloudAPI& c) { return c.get_reports(2, 10, "completed"); },
       "/api/get_reports.php",
       {{"user_phone", P}, {"page", "2"}, {"limit", "10"}, {"status", "completed"}}},
      {"report",
       [](CloudAPI& c) { return c.get_report("report_1"); },
       "/api/get_report.php",
       {{"user_phone", P}, {"report_id", "report_1"}}},
      {"summary",
       [](CloudAPI& c) { return c.get_work_summary(); },
       "/api/get_work_summary.php",
       {{"user_phone", P}, {"device_id", D}}},
      {"summary_date",
       [](CloudAPI& c) { return c.get_work_summary("2025-03-01"); },
       "/api/get_work_summary.php",
       {{"user_phone", P}, {"device_id", D}, {"work_date", "2025-03-01"}}},
      {"idle",
       [](CloudAPI& c) { return c.get_idle_stats(); },
       "/api/get_idle_stats.php",
       {{"user_phone", P}}},
      {"idle_empty_device",
       [](CloudAPI& c) { return c.get_idle_stats("", "", ""); },
       "/api/get_idle_stats.php",
       {{"user_phone", P}, {"device_id", ""}}},
      {"idle_dates",
       [](CloudAPI& c) { return c.get_idle_stats("2025-03-01", "2025-03-02"); },
       "/api/get_idle_stats.php",
       {{"user_phone", P}, {"start_date", "2025-03-01"}, {"end_date", "2025-03-02"}}},
      {"timeline",
       [](CloudAPI& c) { return c.get_timeline(); },
       "/api/get_employee_timeline.php",
       {{"user_phone", P}, {"start_date", ""}, {"end_date", ""}}},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_requests();
    auto api = client(c.phone, c.machine);
    c.call(*api);
    const test::Request r = only_request();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query(), c.query);
    EXPECT_EQ(r.body, "");
  }
}

TEST_F(CloudApiTest, QueryIsPercentEncodedAsUtf8) {
  auto api = client("+86 138");
  api->get_report("报告/1&x=2");
  EXPECT_EQ(only_request().raw_query,
            "user_phone=%2B86%20138&report_id=%E6%8A%A5%E5%91%8A%2F1%26x%3D2");
}

// ---- Login test ----

TEST_F(CloudApiTest, CallsWithTheLoginTestSendNothingWhileLoggedOut) {
  const Call guarded[] = {
      [](CloudAPI& c) { return c.check_device(); },
      [](CloudAPI& c) { return c.bind_device("pc"); },
      [](CloudAPI& c) {
        Json r = Json::object();
        return c.save_log(r);
      },
      [](CloudAPI& c) { return c.get_logs({}); },
      [](CloudAPI& c) { return c.get_user_logs(); },
      [](CloudAPI& c) { return c.get_stats(); },
      [](CloudAPI& c) { return c.get_open_api_key(); },
      [](CloudAPI& c) { return c.get_settings(); },
      [](CloudAPI& c) { return c.report_device_status("1.2.1", Json::object()); },
      [](CloudAPI& c) { return c.save_report(Json::object()); },
      [](CloudAPI& c) { return c.get_reports(); },
      [](CloudAPI& c) { return c.get_report("r"); },
      [](CloudAPI& c) { return c.delete_report("r"); },
      [](CloudAPI& c) { return c.save_idle_stats("2025-03-01", 0, 0, Json::array()); },
      [](CloudAPI& c) { return c.save_work_summary(Json::object()); },
      [](CloudAPI& c) { return c.get_work_summary(); },
      [](CloudAPI& c) { return c.get_idle_stats(); },
      [](CloudAPI& c) { return c.get_timeline(); },
  };
  const Json not_logged_in = Json::parse(R"({"success": false, "message": "未登录"})");
  for (const std::optional<std::string>& phone :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    auto api = client(phone);
    EXPECT_EQ(api->is_logged_in(), phone.has_value());
    for (const Call& call : guarded) EXPECT_EQ(call(*api), not_logged_in);
    EXPECT_TRUE(requests().empty());
    // Calls without the login test still go out.
    api->check_user("139");
    api->register_user("139", "a", "b");
    api->check_update("1.2.1");
    EXPECT_EQ(requests().size(), 3u);
    clear_requests();
  }
}

TEST_F(CloudApiTest, SessionFileWithNullPhoneIsLoggedOut) {
  write_file(paths_.USER_CONFIG_FILE, R"({"phone": null, "name": "x"})");
  CloudAPI api(base_url_, paths_, NO_MAC, PlatformKind::other, timeouts());
  EXPECT_FALSE(api.is_logged_in());
  EXPECT_EQ(api.device_id(), TEST_DEVICE);
}

// ---- Reply modes ----

struct ModeCase {
  const char* name;
  Call call;
  const char* path;
  enum { strict, status_only, lenient } mode;
  const char* prefix;  // of transport and decoding failures
};

TEST_F(CloudApiTest, ReplyModes) {
  const ModeCase modes[] = {
      {"strict", [](CloudAPI& c) { return c.check_user("139"); }, "/api/user_check.php",
       ModeCase::strict, "请求失败: "},
      {"strict_data", [](CloudAPI& c) { return c.get_timeline(); },
       "/api/get_employee_timeline.php", ModeCase::strict, "请求失败: "},
      {"status_only", [](CloudAPI& c) { return c.check_update("1.2.1"); }, "/api/check_update.php",
       ModeCase::status_only, "检查更新失败: "},
      {"status_only_report",
       [](CloudAPI& c) { return c.report_device_status("1.2.1", Json::object()); },
       "/api/report_device_status.php", ModeCase::status_only, "上报设备状态失败: "},
      {"lenient", [](CloudAPI& c) { return c.check_device(); }, "/api/device_check.php",
       ModeCase::lenient, ""},
      {"lenient_prefixed", [](CloudAPI& c) { return c.get_reports(); }, "/api/get_reports.php",
       ModeCase::lenient, "请求失败: "},
  };
  const Json ok = Json::parse(R"({"success": true, "bound": true, "extra": [1]})");
  const Json err = Json::parse(R"({"success": false, "message": "坏了", "code": 7})");
  timeouts_ = hang_timeouts();
  auto api = client();
  auto expect_failure = [](const Json& got, const std::string& message_start) {
    ASSERT_TRUE(got.is_object());
    EXPECT_EQ(got.size(), 2u) << got.dump();
    EXPECT_EQ(got.value("success", true), false);
    const std::string message = got.value("message", "");
    EXPECT_EQ(message.rfind(message_start, 0), 0u) << message;
    EXPECT_GT(message.size(), message_start.size()) << "no description";
  };
  for (const ModeCase& m : modes) {
    SCOPED_TRACE(m.name);
    script_json(m.path, 200, ok);
    EXPECT_EQ(m.call(*api), ok);

    script_json(m.path, 500, err);
    if (m.mode == ModeCase::lenient) {
      EXPECT_EQ(m.call(*api), err);
    } else {
      EXPECT_EQ(m.call(*api), Json::parse(R"({"success": false, "message": "服务器错误: 500"})"));
    }

    script(m.path, test::Response::json(200, ""));
    if (m.mode == ModeCase::strict) {
      EXPECT_EQ(m.call(*api), Json::parse(R"({"success": false, "message": "服务器返回空内容"})"));
    } else {
      expect_failure(m.call(*api), m.prefix);
    }

    script(m.path, test::Response::json(200, "<html>busy</html>"));
    expect_failure(m.call(*api), m.prefix);
    script(m.path, test::Response::json(200, "[1, 2]"));
    EXPECT_EQ(m.call(*api)["message"], std::string(m.prefix) + "响应不是 JSON 对象");
    script(m.path, no_answer());
    expect_failure(m.call(*api), m.prefix);
  }
}

TEST_F(CloudApiTest, RefusedConnectionIsAFailureEnvelope) {
  // A port that nobody listens on: take one from a server that has stopped.
  std::uint16_t port;
  {
    test::ScriptedServer gone;
    port = gone.port();
  }
  write_file(paths_.USER_CONFIG_FILE, Json{{"phone", TEST_PHONE}}.dump());
  CloudAPI api("https://127.0.0.1:" + std::to_string(port) + "/api", paths_, NO_MAC,
               PlatformKind::other, timeouts());
  const std::vector<std::pair<Json, std::string>> results = {
      {api.check_user("1"), "请求失败: "},
      {api.check_update("1.2.1"), "检查更新失败: "},
      {api.get_reports(), "请求失败: "},
      {api.check_device(), ""}};
  for (const auto& [got, prefix] : results) {
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(got["success"], false);
    const std::string message = got["message"];
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_GT(message.size(), prefix.size());
  }
  EXPECT_FALSE(api.try_recover_device_id());
}

// ---- Registration ----

TEST_F(CloudApiTest, SuccessfulRegistrationLogsInAndWritesTheSessionFile) {
  auto api = client(std::nullopt);
  script_json("/api/user_register.php", 200, Json{{"success", true}, {"message", "ok"}});
  EXPECT_EQ(api->register_user("13900000000", "张三", "工程师"),
            (Json{{"success", true}, {"message", "ok"}}));
  EXPECT_EQ(api->user_phone(), "13900000000");
  EXPECT_EQ(read_file(paths_.USER_CONFIG_FILE),
            "{\n  \"phone\": \"13900000000\",\n  \"name\": \"张三\",\n  \"position\": \"工程师\",\n"
            "  \"department\": null\n}");
  api->register_user("13900000001", "李四", "经理", "研发部");
  EXPECT_EQ(load_user_config(paths_.USER_CONFIG_FILE)["department"], "研发部");
}

TEST_F(CloudApiTest, RefusedRegistrationChangesNothing) {
  auto api = client(std::nullopt);
  const Json refused = Json::parse(R"({"success": false, "message": "手机号已注册"})");
  script_json("/api/user_register.php", 200, refused);
  EXPECT_EQ(api->register_user("139", "a", "b"), refused);
  script_json("/api/user_register.php", 500, Json{{"success", true}});
  api->register_user("139", "a", "b");
  EXPECT_FALSE(api->is_logged_in());
  EXPECT_FALSE(std::filesystem::exists(paths_.USER_CONFIG_FILE));
}

TEST_F(CloudApiTest, RegistrationWhoseSessionFileCannotBeWritten) {
  auto api = client(std::nullopt);
  std::filesystem::create_directories(paths_.USER_CONFIG_FILE);  // a folder in the way
  const Json got = api->register_user("139", "a", "b");
  EXPECT_EQ(got["success"], false);
  EXPECT_EQ(got["message"].get<std::string>().rfind("请求失败: ", 0), 0u);
  EXPECT_EQ(api->user_phone(), "139");
}

// ---- Device recovery ----

TEST_F(CloudApiTest, DeviceRecovery) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool recovered;
  };
  const Case cases[] = {
      {"found", 200, R"({"success": true, "device": {"device_id": "OLD-id 7"}})", true},
      {"found_despite_status", 404, R"({"success": true, "device": {"device_id": "OLD-id 7"}})",
       true},
      {"device_null", 200, R"({"success": true, "device": null})", false},
      {"device_empty", 200, R"({"success": true, "device": {}})", false},
      {"no_device_id", 200, R"({"success": true, "device": {"name": "pc"}})", false},
      {"numeric_device_id", 200, R"({"success": true, "device": {"device_id": 5}})", false},
      {"not_found", 200, R"({"success": false, "device": {"device_id": "x"}})", false},
      {"not_json", 200, "oops", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(paths_.DEVICE_ID_FILE, TEST_DEVICE);
    auto api = client();
    script(("/api/find_device.php"), test::Response::json(c.status, c.body));
    EXPECT_EQ(api->try_recover_device_id(), c.recovered);
    const std::string expected = c.recovered ? "OLD-id 7" : TEST_DEVICE;
    EXPECT_EQ(api->device_id(), expected);
    EXPECT_EQ(read_file(paths_.DEVICE_ID_FILE), expected);
  }
}

TEST_F(CloudApiTest, RecoveryCreatesAMissingDataFolder) {
  auto api = client();
  std::filesystem::remove_all(paths_.DATA_DIR);
  script_json("/api/find_device.php", 200,
              Json::parse(R"({"success": true, "device": {"device_id": "d2"}})"));
  EXPECT_TRUE(api->try_recover_device_id());
  EXPECT_EQ(read_file(paths_.DEVICE_ID_FILE), "d2");
}

// ---- Settings fetch ----

const char* SETTINGS = "/api/get_global_settings.php";
const char* FIND = "/api/find_device.php";

TEST_F(CloudApiTest, SettingsFetchAdoptsARecoveredDevice) {
  auto api = client();
  api->set_last_settings_error("need_rebind");
  script_json(SETTINGS, 200, Json::parse(R"({"success": false, "message": "设备未绑定"})"));
  script_json(FIND, 200, Json::parse(R"({"success": true, "device": {"device_id": "dev-old"}})"));
  const Json second = Json::parse(R"({"success": false, "message": "设备未绑定 again"})");
  script_json(SETTINGS, 200, second);
  EXPECT_EQ(api->get_settings(), second);  // no second recovery
  EXPECT_EQ(api->last_settings_error(), std::nullopt);
  const auto all = requests();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].query(), (Pairs{{"user_phone", TEST_PHONE}, {"device_id", "dev-old"}}));
}

TEST_F(CloudApiTest, SettingsFetchAsksForRebindWhenNoDeviceIsFound) {
  auto api = client();
  script_json(SETTINGS, 403,
              Json::parse(R"({"success": false, "message": "未绑定", "data": null})"));
  script_json(FIND, 200, Json::parse(R"({"success": false})"));
  EXPECT_EQ(api->get_settings(), Json::parse(R"({"success": false,
      "message": "当前设备未绑定，且无法通过 MAC/主机名找回历史设备记录。请退出应用后重新登录以完成设备绑定。",
      "data": null, "need_rebind": true})"));
  EXPECT_EQ(api->last_settings_error(), "need_rebind");
  EXPECT_EQ(api->device_id(), TEST_DEVICE);
}

TEST_F(CloudApiTest, SettingsFetchWithoutTheUnboundMessage) {
  struct Case {
    int status;
    const char* body;
  };
  const Case cases[] = {
      {200, R"({"success": true, "data": {"interval_sec": 60}})"},
      {500, R"({"success": false, "message": "数据库错误"})"},
      {200, R"({"success": false, "message": null})"},
      {200, R"({"success": true, "message": "未绑定"})"},  // success wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    clear_requests();
    auto api = client();
    api->set_last_settings_error("need_rebind");
    script(SETTINGS, test::Response::json(c.status, c.body));
    EXPECT_EQ(api->get_settings(), Json::parse(c.body));
    EXPECT_EQ(api->last_settings_error(), std::nullopt);
    EXPECT_EQ(requests().size(), 1u);
  }
}

TEST_F(CloudApiTest, SettingsFetchTransportFailures) {
  timeouts_ = hang_timeouts();
  auto api = client();
  api->set_last_settings_error("need_rebind");
  script(SETTINGS, test::Response::json(200, R"({"data": {"ark_api_key": "sk-secret")"));
  Json got = api->get_settings();
  EXPECT_EQ(got["success"], false);
  EXPECT_EQ(got["message"].get<std::string>().rfind("响应不是有效的 JSON", 0), 0u);
  // A damaged reply's bytes never reach the message.
  EXPECT_EQ(got["message"].get<std::string>().find("sk-secret"), std::string::npos);
  EXPECT_EQ(api->last_settings_error(), "need_rebind");  // untouched by a failure

  // A reply nested too deeply to handle is refused, not followed into a stack overflow.
  script(SETTINGS, test::Response::json(200, std::string(100000, '[') + std::string(100000, ']')));
  got = api->get_settings();
  EXPECT_EQ(got["success"], false);
  EXPECT_EQ(got["message"].get<std::string>().rfind("响应不是有效的 JSON", 0), 0u);

  // Recovery succeeds, then the second fetch fails: the error has been cleared.
  script_json(SETTINGS, 200, Json::parse(R"({"success": false, "message": "未绑定"})"));
  script_json(FIND, 200, Json::parse(R"({"success": true, "device": {"device_id": "d2"}})"));
  script(SETTINGS, no_answer());
  got = api->get_settings();
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got["success"], false);
  EXPECT_EQ(api->last_settings_error(), std::nullopt);
}

// ---- Session ----

TEST_F(CloudApiTest, CookiesSetByOneCallAreSentOnTheNext) {
  auto api = client();
  test::Response first = test::Response::json(200, R"({"success": true})");
  first.headers.emplace_back("Set-Cookie", "sid=abc123; Path=/");
  script("/api/user_check.php", first);
  api->check_user("139");
  api->get_settings();
  const auto all = requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].header("Cookie"), "");
  EXPECT_NE(all[1].header("Cookie").find("sid=abc123"), std::string::npos);
}

TEST_F(CloudApiTest, LogoutStyleFieldChanges) {
  auto api = client();
  api->set_user_phone(std::nullopt);
  EXPECT_EQ(api->check_device()["message"], "未登录");
  write_file(paths_.DEVICE_ID_FILE, "dev-2\n");
  api->reload_device_id();
  EXPECT_EQ(api->device_id(), "dev-2");
}

}  // namespace
}  // namespace qa
