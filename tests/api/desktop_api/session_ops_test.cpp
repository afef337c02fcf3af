#include <gtest/gtest.h>

#include "support/api_fixture.h"
#include "support/eventually.h"

namespace qa {
namespace {

using test::TEST_PHONE;

class SessionOpsTest : public test::ApiFixture {};

const Json KNOWN_USER = {
    {"success", true}, {"exists", true}, {"user", {{"name", "张三"}, {"position", "工程师"}}}};

TEST_F(SessionOpsTest, LoginPaths) {
  struct Case {
    const char* name;
    Json payload;
    std::vector<std::pair<std::string, net::Response>> script;
    Json want;
    bool logged_in;
  } cases[] = {
      {"blank phone",
       {{"phone", " \u3000 "}},
       {},
       {{"success", false}, {"message", "请输入手机号"}},
       false},
      {"no payload", nullptr, {}, {{"success", false}, {"message", "请输入手机号"}}, false},
      {"unknown user",
       {{"phone", "139"}},
       {{"/api/user_check.php", net::Response::json(200, R"({"success":true,"exists":false})")}},
       {{"success", false}, {"message", "用户不存在，请先注册"}, {"need_register", true}},
       false},
      {"account check fails",
       {{"phone", "139"}},
       {{"/api/user_check.php", net::Response::json(500, R"({"exists":true})")}},
       {{"success", false}, {"message", "登录失败：服务器错误: 500"}},
       false},
      {"bound",
       {{"phone", " 139 "}},
       {{"/api/user_check.php", net::Response::json(200, KNOWN_USER.dump())},
        {"/api/device_check.php", net::Response::json(200, R"({"success":true,"bound":true})")}},
       {{"success", true}, {"message", "登录成功"}, {"need_bind_device", false}},
       true},
      {"recovered",
       {{"phone", "139"}},
       {{"/api/user_check.php", net::Response::json(200, KNOWN_USER.dump())},
        {"/api/device_check.php", net::Response::json(200, R"({"success":true,"bound":false})")},
        {"/api/find_device.php",
         net::Response::json(200, R"({"success":true,"device":{"device_id":"old-dev"}})")},
        {"/api/device_check.php", net::Response::json(200, R"({"success":true,"bound":true})")}},
       {{"success", true},
        {"message", "登录成功，已自动恢复设备绑定"},
        {"need_bind_device", false}},
       true},
      {"unbound",
       {{"phone", "139"}},
       {{"/api/user_check.php", net::Response::json(200, KNOWN_USER.dump())},
        {"/api/device_check.php", net::Response::json(200, R"({"success":true,"bound":false})")},
        {"/api/find_device.php", net::Response::json(200, R"({"success":true,"device":null})")}},
       {{"success", true}, {"message", "登录成功，请绑定设备"}, {"need_bind_device", true}},
       true},
      {"device check fails",
       {{"phone", "139"}},
       {{"/api/user_check.php", net::Response::json(200, KNOWN_USER.dump())},
        {"/api/device_check.php", net::Response::json(200, "not json")},
        {"/api/find_device.php", net::Response::json(500, "")}},
       {{"success", true}, {"message", "登录成功，请绑定设备"}, {"need_bind_device", true}},
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_api(std::nullopt);
    clear_requests();
    for (auto& [path, response] : c.script) script(path, std::move(response));
    EXPECT_EQ(call("login", Json::array({c.payload})), c.want);
    EXPECT_EQ(cloud_->is_logged_in(), c.logged_in);
    EXPECT_EQ(std::filesystem::exists(paths_.USER_CONFIG_FILE), c.logged_in);
    // A login starts the engine's settings fetch, on the engine's timers: it is waited
    // for, since the engine's end drops it if it has not yet begun.
    if (c.logged_in) {
      EXPECT_TRUE(
          test::eventually([&] { return !requests_to("/api/get_global_settings.php").empty(); }));
    }
    end_api();
    EXPECT_EQ(requests_to("/api/get_global_settings.php").empty(), !c.logged_in);
    if (c.script.empty()) {
      EXPECT_TRUE(requests().empty());
    }
  }
}

TEST_F(SessionOpsTest, LoginWritesTheSessionFileAndRecoveryAdoptsTheDevice) {
  make_api(std::nullopt);
  script_json("/api/user_check.php", 200, KNOWN_USER);
  script_json("/api/device_check.php", 200, {{"bound", false}});
  script_json("/api/find_device.php", 200,
              {{"success", true}, {"device", {{"device_id", "old-dev"}}}});
  script_json("/api/device_check.php", 200, {{"bound", true}});
  call("login", {{"payload", {{"phone", "139"}}}});
  EXPECT_EQ(
      load_user_config(paths_.USER_CONFIG_FILE),
      (Json{{"phone", "139"}, {"name", "张三"}, {"position", "工程师"}, {"department", nullptr}}));
  EXPECT_EQ(cloud_->device_id(), "old-dev");
  const Json status = call("check_login_status");
  EXPECT_EQ(status, (Json{{"is_logged_in", true},
                          {"device_id", "old-dev"},
                          {"user",
                           {{"phone", "139"},
                            {"name", "张三"},
                            {"position", "工程师"},
                            {"department", nullptr}}}}));
}

TEST_F(SessionOpsTest, RegistrationChecksComeBeforeAnyCloudCall) {
  make_api(std::nullopt);
  struct Case {
    Json payload;
    const char* message;
  } cases[] = {
      {{{"name", "张三"}, {"position", "工程师"}}, "请输入手机号"},
      {{{"phone", "139"}, {"name", " "}, {"position", "工程师"}}, "请输入姓名"},
      {{{"phone", "139"}, {"name", "张三"}, {"position", "\u3000"}}, "请输入岗位"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("register", Json::array({c.payload})),
              (Json{{"success", false}, {"message", c.message}}));
  }
  EXPECT_TRUE(requests().empty());

  script_json("/api/user_register.php", 200,
              {{"success", true}, {"message", "注册成功"}, {"x", 1}});
  const Json answer = call(
      "register",
      Json::array(
          {{{"phone", " 139 "}, {"name", "张三"}, {"position", "工程师"}, {"department", "  "}}}));
  EXPECT_EQ(answer, (Json{{"success", true}, {"message", "注册成功"}, {"x", 1}}));
  EXPECT_EQ(only_request().body, R"({"phone":"139","name":"张三","position":"工程师"})");
  EXPECT_TRUE(cloud_->is_logged_in());
  end_api();
  EXPECT_TRUE(requests_to("/api/get_global_settings.php").empty());
}

TEST_F(SessionOpsTest, BindingRefreshesTheSettingsOnlyOnSuccess) {
  make_api();
  EXPECT_EQ(call("bind_device_api", Json::array({{{"device_name", " "}}})),
            (Json{{"success", false}, {"message", "请输入设备名称"}}));
  EXPECT_TRUE(requests().empty());

  script_json("/api/device_bind.php", 200, {{"success", false}, {"message", "设备已被占用"}});
  EXPECT_EQ(call("bind_device_api", Json::array({{{"device_name", "pc"}}})),
            (Json{{"success", false}, {"message", "设备已被占用"}}));
  EXPECT_TRUE(requests_to("/api/get_global_settings.php").empty());

  script_json("/api/device_bind.php", 200, {{"success", true}, {"message", "绑定成功"}});
  EXPECT_EQ(call("bind_device_api", Json::array({{{"device_name", "pc"}}})),
            (Json{{"success", true}, {"message", "绑定成功"}}));
  EXPECT_EQ(requests_to("/api/get_global_settings.php").size(), 1u);
}

TEST_F(SessionOpsTest, LogoutWithoutSessionFileStillSucceeds) {
  make_api();
  std::filesystem::remove(paths_.USER_CONFIG_FILE);
  write_file(paths_.DEVICE_ID_FILE, "dev-2\n");
  EXPECT_EQ(call("logout"), (Json{{"success", true}, {"message", "已退出登录"}}));
  EXPECT_EQ(call("check_login_status"),
            (Json{{"is_logged_in", false}, {"device_id", "dev-2"}, {"user", nullptr}}));
}

// The session file is the login: while it cannot be removed (here a folder with
// something in it stands there; a read-only data folder or, on Windows, another program
// holding it do the same) the user stays logged in and is told so.
TEST_F(SessionOpsTest, ALogoutThatCannotRemoveTheSessionFileFailsAndKeepsTheLogin) {
  make_api();
  std::filesystem::remove(paths_.USER_CONFIG_FILE);
  std::filesystem::create_directories(paths_.USER_CONFIG_FILE / "held");
  const Json got = call("logout");
  EXPECT_EQ(got["success"], false);
  const std::string message = got["message"];
  EXPECT_EQ(
      message.rfind("退出登录失败：无法删除登录信息文件 " + paths_.USER_CONFIG_FILE.string(), 0),
      0u)
      << message;
  EXPECT_EQ(call("check_login_status")["is_logged_in"], true);

  std::filesystem::remove_all(paths_.USER_CONFIG_FILE);
  EXPECT_EQ(call("logout"), (Json{{"success", true}, {"message", "已退出登录"}}));
  EXPECT_EQ(call("check_login_status")["is_logged_in"], false);
}

TEST_F(SessionOpsTest, OpenApiKeyTurnsRegenerateIntoAFlag) {
  make_api();
  script_json("/api/open_keys.php", 200, {{"success", true}, {"api_key", "ok-123"}});
  EXPECT_EQ(call("get_open_api_key"), (Json{{"success", true}, {"api_key", "ok-123"}}));
  call("get_open_api_key", Json::array({"yes"}));
  const auto reqs = requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(Json::parse(reqs[0].body)["action"], "get_or_create");
  EXPECT_EQ(Json::parse(reqs[1].body)["action"], "regenerate");
}

}  // namespace
}  // namespace qa
