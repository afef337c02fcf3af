// The session operations against the cloud stand-in running as its own process.

#include <gtest/gtest.h>

#include "support/api_fixture.h"
#include "support/engine_on_cloud.h"
#include "support/standin_process.h"

namespace qa {
namespace {

TEST(SessionStandinTest, RegisterLoginBindAndLogoutEndToEnd) {
  test::Standins standins;
  standins.export_environment();
  test::TempDir dir;
  Paths paths;
  paths.DATA_DIR = dir.path();
  paths.LOG_DIR = dir.path() / "log";
  paths.USER_CONFIG_FILE = dir.path() / "user_config.json";
  paths.DEVICE_ID_FILE = dir.path() / ".device_id";
  paths.DEVICE_SEED_FILE = dir.path() / ".device_seed";
  test::DesktopParts parts(dir.path());
  test::EngineOnCloud engine(std::make_unique<CloudAPI>(standins.cloud_base(), paths,
                                                        MachineFacts{"4d:5e", "host-e2e", "Linux"}),
                             paths, parts.launcher, standins.ark_endpoint());
  DesktopWebApi api(engine.app(), engine.cloud(), parts.updates, parts.startup, parts.launcher);
  auto call = [&](const std::string& name, const Json& args = nullptr) {
    const BridgeAnswer answer = api.dispatcher().call(name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error;
    return answer.result;
  };

  EXPECT_EQ(call("login", Json::array({{{"phone", "13911112222"}}}))["need_register"], true);
  const Json registered =
      call("register",
           Json::array({{{"phone", "13911112222"}, {"name", "李四"}, {"position", "测试"}}}));
  EXPECT_EQ(registered["success"], true) << registered.dump();
  EXPECT_EQ(load_user_config(paths.USER_CONFIG_FILE)["department"], nullptr);

  const Json first = call("login", Json::array({{{"phone", "13911112222"}}}));
  EXPECT_EQ(
      first,
      (Json{{"success", true}, {"message", "登录成功，请绑定设备"}, {"need_bind_device", true}}));
  const Json bound = call("bind_device_api", Json::array({{{"device_name", "测试机"}}}));
  EXPECT_EQ(bound["success"], true) << bound.dump();
  // The binding fetched the settings of the now bound device.
  EXPECT_TRUE(engine.assembly().global_settings().fetched_at().has_value());
  EXPECT_EQ(call("login", Json::array({{{"phone", "13911112222"}}}))["message"], "登录成功");
  EXPECT_EQ(call("check_login_status")["user"]["name"], "李四");

  EXPECT_EQ(call("logout"), (Json{{"success", true}, {"message", "已退出登录"}}));
  EXPECT_EQ(call("check_login_status")["is_logged_in"], false);
  EXPECT_EQ(call("get_open_api_key")["message"], "未登录");
}

}  // namespace
}  // namespace qa
