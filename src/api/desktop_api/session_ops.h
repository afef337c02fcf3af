#pragma once
// The session group: login status, login, registration, device binding, logout and
// the open-platform key.

#include "api/desktop_api/api_dispatcher.h"
#include "backend/runtime/cloud_api.h"
#include "controllers/web_recorder/web_recorder_app.h"

namespace qa {

class SessionOps {
 public:
  SessionOps(WebRecorderApp& app, CloudAPI& cloud);
  void register_with(ApiDispatcher& dispatcher);

  // The logged-in user from the login session file; null when logged out.
  Json user_payload();

  Json check_login_status();
  Json login(const Json& payload);
  Json register_user(const Json& payload);
  Json bind_device_api(const Json& payload);
  Json logout();

 private:
  WebRecorderApp& app_;
  CloudAPI& cloud_;
};

}  // namespace qa
