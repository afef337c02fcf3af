#pragma once
// A DesktopWebApi on a fake recorder and window, with its cloud client pointed at the
// scripted loopback cloud on a temp data folder.

#include <memory>

#include "api/desktop_api/desktop_web_api.h"
#include "backend/platform/fake/fake_launcher.h"
#include "backend/platform/fake/fake_window.h"
#include "support/cloud_fixture.h"
#include "support/fake_recorder.h"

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

// An update manager that remembers in memory and answers what the test set.
class FakeUpdates final : public UpdatePort {
 public:
  void save_skip_version(const std::string& version) override {
    std::lock_guard lock(mu_);
    skipped = version;
  }
  bool is_version_skipped(const std::string& version) override {
    std::lock_guard lock(mu_);
    return skipped == version;
  }
  void set_update_info(Json info) override {
    std::lock_guard lock(mu_);
    info_ = std::move(info);
  }
  std::optional<Json> get_update_info() override {
    std::lock_guard lock(mu_);
    return info_;
  }
  Json start_download(const Json& update_info) override {
    std::lock_guard lock(mu_);
    downloads.push_back(update_info);
    return {{"success", true}, {"message", "开始下载"}};
  }
  Json get_progress() override {
    return {{"downloading", false},
            {"progress", 0},
            {"downloaded_bytes", 0},
            {"total_bytes", 0},
            {"downloaded_file", nullptr}};
  }
  Json verify_and_install() override {
    std::lock_guard lock(mu_);
    return install_answer;
  }

  std::mutex mu_;  // guards everything here
  std::string skipped;
  std::vector<Json> downloads;
  Json install_answer = {{"success", false}, {"message", "安装包未下载完成"}};

 private:
  std::optional<Json> info_;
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
    api_ = std::make_unique<DesktopWebApi>(recorder_, *cloud_, updates_, autostart_, launcher_,
                                           std::move(options));
    return *api_;
  }

  Json call(const std::string& name, const Json& args = nullptr) {
    const BridgeAnswer answer = api_->dispatcher().call(name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error;
    return answer.result;
  }

  FakeRecorder recorder_;
  FakeAutostart autostart_;
  FakeUpdates updates_;
  FakeLauncher launcher_;
  FakeWindow window_;
  std::unique_ptr<CloudAPI> cloud_;
  std::unique_ptr<DesktopWebApi> api_;
};

}  // namespace qa::test
