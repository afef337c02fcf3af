#pragma once
// A DesktopWebApi on the real engine (not started, on a fake screen) and a fake window,
// with its cloud client pointed at the scripted loopback cloud on a temp data folder,
// and the real update manager and start at login on that folder too.

#include <memory>

#include "api/desktop_api/desktop_web_api.h"
#include "backend/capture/activity_record.h"
#include "backend/platform/fake/fake_launcher.h"
#include "backend/platform/fake/fake_window.h"
#include "core/crypto.h"
#include "core/files.h"
#include "support/cloud_fixture.h"
#include "support/desktop_parts.h"
#include "support/engine_on_cloud.h"

namespace qa::test {

class ApiFixture : public CloudFixture {
 protected:
  ApiFixture() {
    paths_.LOG_DIR = tmp_.path() / "data" / "log";
    paths_.CONFIG_PATH = tmp_.path() / "data" / "config.json";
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

  // The API logged in as phone (nullopt: logged out, no session file), on a new engine
  // with screen_.
  DesktopWebApi& make_api(std::optional<std::string> phone = TEST_PHONE,
                          DesktopApiOptions options = fast_options()) {
    end_api();
    engine_ = std::make_unique<EngineOnCloud>(client(std::move(phone)), paths_, launcher_,
                                              server_.url("/ark"), screen_);
    cloud_ = &engine_->cloud();
    api_ = std::make_unique<DesktopWebApi>(engine_->app(), *cloud_, *updates_, *startup_, launcher_,
                                           std::move(options));
    return *api_;
  }
  // Activity files in the log folder whose usage sums to totals (one file per counted
  // file, the figures all in the first).
  void write_token_files(const TokenTotals& totals) {
    std::filesystem::create_directories(paths_.LOG_DIR);
    for (long long i = 0; i < totals.files_with_usage; ++i) {
      const Json usage = i == 0 ? Json{{"total_tokens", totals.total_tokens},
                                       {"input_tokens", totals.input_tokens},
                                       {"output_tokens", totals.output_tokens}}
                                : Json{{"total_tokens", 0}};
      write_file(paths_.LOG_DIR / ("activity_20250301_1200" + std::to_string(10 + i) + ".json"),
                 Json{{"raw_response", {{"usage", usage}}}}.dump());
    }
  }
  // The API and its engine gone, every thread of theirs joined.
  void end_api() {
    api_.reset();
    cloud_ = nullptr;
    engine_.reset();
  }
  WebRecorderApp& engine() { return engine_->app(); }
  // The engine's status lines without their time of day.
  std::vector<std::string> status_texts() {
    std::vector<std::string> out;
    for (const auto& line : engine().status_messages())
      out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  // Requests to one path.
  std::vector<Request> requests_to(const std::string& path) {
    std::vector<Request> out;
    for (auto& r : requests())
      if (r.path == path) out.push_back(std::move(r));
    return out;
  }

  Json call(const std::string& name, const Json& args = nullptr) {
    const BridgeAnswer answer = api_->dispatcher().call(name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error;
    return answer.result;
  }

  FakeLauncher launcher_;
  FakeRegistry registry_;
  std::unique_ptr<PlatformStartup> startup_;
  std::unique_ptr<UpdateManager> updates_;
  FakeWindow window_;
  ScreenBackend screen_ = fake_main_screen();
  std::unique_ptr<EngineOnCloud> engine_;
  CloudAPI* cloud_ = nullptr;
  std::unique_ptr<DesktopWebApi> api_;
};

}  // namespace qa::test
