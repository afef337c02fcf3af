#pragma once
// A DesktopWebApi on a fake recorder and window, with its cloud client pointed at the
// scripted loopback cloud on a temp data folder, and the real update manager and start
// at login on that folder too.

#include <memory>

#include "api/desktop_api/desktop_web_api.h"
#include "backend/platform/fake/fake_launcher.h"
#include "backend/platform/fake/fake_window.h"
#include "core/crypto.h"
#include "support/cloud_fixture.h"
#include "support/desktop_parts.h"
#include "support/fake_recorder.h"

namespace qa::test {

class ApiFixture : public CloudFixture {
 protected:
  ApiFixture() {
    paths_.LOG_DIR = tmp_.path() / "data" / "log";
    paths_.INTEGRATIONS_PATH = tmp_.path() / "integrations.json";
    paths_.UPDATE_STATE_FILE = tmp_.path() / "data" / "update_state.json";
    paths_.UPDATE_DOWNLOAD_DIR = tmp_.path() / "data" / "updates";
    use_startup(linux_startup_context(tmp_.path()));
    updates_ = std::make_unique<UpdateManager>(
        UpdatePaths{paths_.UPDATE_STATE_FILE, paths_.UPDATE_DOWNLOAD_DIR}, launcher_,
        PlatformKind::windows);
  }

  // Before make_api.
  void use_startup(StartupContext context) {
    startup_ = std::make_unique<PlatformStartup>(std::move(context), registry_);
  }

  // An offered update whose installer is downloaded and verified, ready to start.
  void download_installer() {
    const std::string body = "installer";
    Response installer;
    installer.content_type = "application/octet-stream";
    installer.body = body;
    script("/dl/installer.exe", installer);
    ASSERT_EQ(updates_->start_download({{"version", "1.3.0"},
                                        {"download_url", server_.url("/dl/installer.exe")},
                                        {"file_hash", sha256_hex(body)}})["success"],
              true);
    ASSERT_TRUE(updates_->wait_until_idle(scaled(std::chrono::seconds(30))));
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
    api_ = std::make_unique<DesktopWebApi>(recorder_, *cloud_, *updates_, *startup_, launcher_,
                                           std::move(options));
    return *api_;
  }

  Json call(const std::string& name, const Json& args = nullptr) {
    const BridgeAnswer answer = api_->dispatcher().call(name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error;
    return answer.result;
  }

  FakeRecorder recorder_;
  FakeLauncher launcher_;
  FakeRegistry registry_;
  std::unique_ptr<PlatformStartup> startup_;
  std::unique_ptr<UpdateManager> updates_;
  FakeWindow window_;
  std::unique_ptr<CloudAPI> cloud_;
  std::unique_ptr<DesktopWebApi> api_;
};

}  // namespace qa::test
