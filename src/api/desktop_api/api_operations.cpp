// The name, arguments and defaults of every public operation, as the bridge calls them.

#include "api/desktop_api/desktop_web_api.h"

namespace qa {

namespace {

ApiParam required(std::string name) { return {std::move(name), std::nullopt}; }
ApiParam optional(std::string name, Json default_value) {
  return {std::move(name), std::move(default_value)};
}

}  // namespace

void DesktopWebApi::build_dispatcher() {
  using Args = const std::vector<Json>&;
  auto add = [this](std::string name, std::vector<ApiParam> params, std::function<Json(Args)> run) {
    dispatcher_.add({std::move(name), std::move(params), std::move(run)});
  };
  auto add0 = [&add](std::string name, std::function<Json()> run) {
    add(std::move(name), {}, [run = std::move(run)](Args) { return run(); });
  };
  auto add1 = [&add](std::string name, ApiParam param, std::function<Json(const Json&)> run) {
    add(std::move(name), {std::move(param)}, [run = std::move(run)](Args a) { return run(a[0]); });
  };

  // Session.
  add0("check_login_status", [this] { return check_login_status(); });
  add1("login", required("payload"), [this](const Json& p) { return login(p); });
  add1("register", required("payload"), [this](const Json& p) { return register_user(p); });
  add1("bind_device_api", required("payload"),
       [this](const Json& p) { return bind_device_api(p); });
  add0("logout", [this] { return logout(); });
  add1("get_open_api_key", optional("regenerate", false),
       [this](const Json& r) { return get_open_api_key(r); });

  // Window.
  add0("quit_app", [this] { return quit_app(); });
  add0("show_window", [this] {
    show_window();
    return Json(nullptr);
  });
  add0("open_logs_view", [this] {
    open_logs_view();
    return Json(nullptr);
  });
}

}  // namespace qa
