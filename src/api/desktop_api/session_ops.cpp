// Login status, login, registration, device binding, logout and the open-platform key.

#include <filesystem>

#include "api/desktop_api/api_args.h"
#include "api/desktop_api/session_ops.h"
#include "backend/runtime/identity.h"
#include "core/path_text.h"

namespace qa {

namespace {

Json failure(const char* message) { return {{"success", false}, {"message", message}}; }

Json member_or_null(const Json& obj, std::string_view key) {
  const Json* v = find_member(obj, key);
  return v == nullptr ? Json(nullptr) : *v;
}

std::optional<std::string> non_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

SessionOps::SessionOps(WebRecorderApp& app, CloudAPI& cloud) : app_(app), cloud_(cloud) {}

void SessionOps::register_with(ApiDispatcher& d) {
  d.add("check_login_status", [this] { return check_login_status(); });
  d.add("login", required_arg("payload"), [this](const Json& p) { return login(p); });
  d.add("register", required_arg("payload"), [this](const Json& p) { return register_user(p); });
  d.add("bind_device_api", required_arg("payload"),
        [this](const Json& p) { return bind_device_api(p); });
  d.add("logout", [this] { return logout(); });
  d.add("get_open_api_key", optional_arg("regenerate", false),
        [this](const Json& r) { return cloud_.get_open_api_key(truthy(r)); });
}

Json SessionOps::user_payload() {
  if (!cloud_.is_logged_in()) return nullptr;
  const Json config = load_user_config(cloud_.paths().USER_CONFIG_FILE);
  return {{"phone", member_or_null(config, "phone")},
          {"name", member_or_null(config, "name")},
          {"position", member_or_null(config, "position")},
          {"department", member_or_null(config, "department")}};
}

Json SessionOps::check_login_status() {
  return {{"is_logged_in", cloud_.is_logged_in()},
          {"device_id", cloud_.device_id()},
          {"user", user_payload()}};
}

Json SessionOps::login(const Json& payload) {
  const std::string phone = payload_text(payload, "phone");
  if (phone.empty()) return failure("请输入手机号");

  const Json check = cloud_.check_user(phone);
  if (!truthy_at(check, "exists")) {
    // A failed account check is not an unknown user: telling that user to register
    // would send them the wrong way.
    if (!find_member(check, "exists") && !truthy_at(check, "success") &&
        !string_at(check, "message").empty()) {
      return {{"success", false}, {"message", "登录失败：" + string_at(check, "message")}};
    }
    return {{"success", false}, {"message", "用户不存在，请先注册"}, {"need_register", true}};
  }

  const Json* user_member = find_member(check, "user");
  const Json user =
      user_member != nullptr && user_member->is_object() ? *user_member : Json::object();
  cloud_.set_user_phone(phone);
  save_user_config(cloud_.paths().USER_CONFIG_FILE,
                   {{"phone", phone},
                    {"name", member_or_null(user, "name")},
                    {"position", member_or_null(user, "position")},
                    {"department", member_or_null(user, "department")}});
  app_._start_config_fetch();

  if (truthy_at(cloud_.check_device(), "bound")) {
    return {{"success", true}, {"message", "登录成功"}, {"need_bind_device", false}};
  }
  if (cloud_.try_recover_device_id() && truthy_at(cloud_.check_device(), "bound")) {
    return {{"success", true},
            {"message", "登录成功，已自动恢复设备绑定"},
            {"need_bind_device", false}};
  }
  return {{"success", true}, {"message", "登录成功，请绑定设备"}, {"need_bind_device", true}};
}

Json SessionOps::register_user(const Json& payload) {
  const std::string phone = payload_text(payload, "phone");
  const std::string name = payload_text(payload, "name");
  const std::string position = payload_text(payload, "position");
  if (phone.empty()) return failure("请输入手机号");
  if (name.empty()) return failure("请输入姓名");
  if (position.empty()) return failure("请输入岗位");
  return cloud_.register_user(phone, name, position,
                              non_empty(payload_text(payload, "department")));
}

Json SessionOps::bind_device_api(const Json& payload) {
  const std::string device_name = payload_text(payload, "device_name");
  if (device_name.empty()) return failure("请输入设备名称");
  Json answer = cloud_.bind_device(device_name);
  if (truthy_at(answer, "success")) {
    app_.clear_rebind_alert();
    app_._sync_global_settings(true);
  }
  return answer;
}

Json SessionOps::logout() {
  // The session file is the login: one that stays would log the user in again at the
  // next start, so the user stays logged in here too and is told.
  const std::filesystem::path& session = cloud_.paths().USER_CONFIG_FILE;
  std::error_code ec;
  std::filesystem::remove(session, ec);
  if (ec) {
    return {{"success", false},
            {"message", "退出登录失败：无法删除登录信息文件 " + path_utf8(session) + "（" +
                            ec.message() + "）"}};
  }
  cloud_.set_user_phone(std::nullopt);
  cloud_.reload_device_id();
  return {{"success", true}, {"message", "已退出登录"}};
}

}  // namespace qa
