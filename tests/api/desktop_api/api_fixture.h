#pragma once
// A DesktopWebApi on a fake recorder and window, with its cloud client pointed at the
// scripted loopback cloud on a temp data folder.

#include <memory>

#include "api/desktop_api/desktop_web_api.h"
#include "api/desktop_api/fake_recorder.h"
#include "backend/platform/fake/fake_window.h"
#include "backend/runtime/cloud_fixture.h"

namespace qa::test {

// Start at login that the test switches on and off, or makes fail.
class FakeAutostart final : public AutostartPort {
 public:
  bool platform_startup_is_supported() const override { return supported; }
  bool platform_startup_is_enabled() const override { return enabled; }
  void set_platform_startup(bool on) const override {
    if (!fail_text.empty()) throw std::runtime_error(fail_text);
    enabled = on;
  }
  bool supported = true;
  mutable bool enabled = false;
  std::string fail_text;
};

class ApiFixture : public CloudFixture {
 protected:
  ApiFixture() {
    paths_.LOG_DIR = tmp_.path() / "data" / "log";
    paths_.INTEGRATIONS_PATH = tmp_.path() / "integrations.json";
    paths_.UPDATE_STATE_FILE = tmp_.path() / "data" / "update_state.json";
    paths_.UPDATE_DOWNLOAD_DIR = tmp_.path() / "data" / "updates";
  }

  static DesktopApiOptions fast_options(PlatformKind platform = PlatformKind::other) {
    DesktopApiOptions options;
    options.platform = platform;
    options.timing.hide_delay = std::chrono::milliseconds(1);
    options.timing.quit_delay = std::chrono::milliseconds(1);
    return options;
  }

  // The API logged in as phone (nullopt: logged out, no session file).
  DesktopWebApi& make_api(std::optional<std::string> phone = TEST_PHONE,
                          DesktopApiOptions options = fast_options()) {
    api_.reset();
    cloud_ = client(std::move(phone));
    api_ = std::make_unique<DesktopWebApi>(recorder_, *cloud_, autostart_, std::move(options));
    return *api_;
  }

  Json call(const std::string& name, const Json& args = nullptr) {
    const BridgeAnswer answer = api_->dispatcher().call(name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error;
    return answer.result;
  }

  std::vector<std::string> paths_requested() {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.path);
    return out;
  }

  FakeRecorder recorder_;
  FakeAutostart autostart_;
  FakeWindow window_;
  std::unique_ptr<CloudAPI> cloud_;
  std::unique_ptr<DesktopWebApi> api_;
};

}  // namespace qa::test
