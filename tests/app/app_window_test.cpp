#include "app/app_window.h"

#include <gtest/gtest.h>

#include <map>

#include "core/event.h"
#include "core/files.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

EnvironmentLookup lookup(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(AppBrowserCandidatesTest, ComeFromTheSettingTheProgramFoldersOrPath) {
  struct Case {
    const char* name;
    PlatformKind platform;
    std::map<std::string, std::string> env;
    std::vector<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {"Windows: Edge in each program folder, then Chrome",
       PlatformKind::windows,
       {{"ProgramFiles(x86)", "C:\\PF86"}, {"ProgramFiles", "C:\\PF"}, {"LOCALAPPDATA", "C:\\U"}},
       {"C:\\PF86\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\U\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\PF86\\Google\\Chrome\\Application\\chrome.exe",
        "C:\\PF\\Google\\Chrome\\Application\\chrome.exe",
        "C:\\U\\Google\\Chrome\\Application\\chrome.exe"}},
      {"Windows: unset and blank folders are skipped",
       PlatformKind::windows,
       {{"ProgramFiles", "C:\\PF"}, {"LOCALAPPDATA", " "}},
       {"C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe",
        "C:\\PF\\Google\\Chrome\\Application\\chrome.exe"}},
      {"the setting alone, trimmed",
       PlatformKind::windows,
       {{"WEXMOOR_APP_BROWSER", " D:\\b.exe "}, {"ProgramFiles", "C:\\PF"}},
       {"D:\\b.exe"}},
      {"a blank setting counts as none",
       PlatformKind::other,
       {{"WEXMOOR_APP_BROWSER", "  "}, {"PATH", "/bin"}},
       {"/bin/chromium", "/bin/chromium-browser", "/bin/google-chrome-stable", "/bin/google-chrome",
        "/bin/microsoft-edge-stable", "/bin/microsoft-edge"}},
      {"PATH: relative and empty entries are never searched",
       PlatformKind::other,
       {{"PATH", ":bin:/usr/bin:."}},
       {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome-stable",
        "/usr/bin/google-chrome", "/usr/bin/microsoft-edge-stable", "/usr/bin/microsoft-edge"}},
      {"no PATH, no browser", PlatformKind::macos, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app_browser_candidates(c.platform, lookup(c.env)), c.expected);
  }
}

TEST(AppBrowserCandidatesTest, TheFirstThatIsAFileIsTaken) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "folder");
  write_file(dir.path() / "second", "");
  write_file(dir.path() / "third", "");
  EXPECT_EQ(find_app_browser({dir.path() / "missing", dir.path() / "folder", dir.path() / "second",
                              dir.path() / "third"}),
            dir.path() / "second");
  EXPECT_EQ(find_app_browser({dir.path() / "missing"}), std::nullopt);
}

TEST(AppWindowArgumentsTest, AnAppWindowOfAPrivateProfileWithoutFirstRunPrompts) {
  EXPECT_EQ(app_window_arguments("http://127.0.0.1:5/?c=1", "/tmp/p", 1344, 756),
            (std::vector<std::string>{"--app=http://127.0.0.1:5/?c=1", "--user-data-dir=/tmp/p",
                                      "--no-first-run", "--no-default-browser-check",
                                      "--window-size=1344,756"}));
}

// A browser that runs until it is ended, by the program or (end()) by the user.
class FakeBrowser final : public WatchedProcess {
 public:
  void wait() override { ended_.wait(); }
  void terminate() override {
    terminated_.store(true);
    ended_.set();
  }
  void end() { ended_.set(); }
  bool terminated() const { return terminated_.load(); }

 private:
  Event ended_;
  std::atomic<bool> terminated_{false};
};

struct Harness {
  test::TempDir dir;
  fs::path profile = dir.path() / "profile";
  std::mutex mu;
  std::vector<std::vector<std::string>> starts;
  std::vector<std::shared_ptr<FakeBrowser>> browsers;
  std::vector<std::string> opened_default, statuses;
  std::atomic<int> raised{0}, destroyed{0}, closings{0};
  bool fail_start = false;
  int addresses = 0;

  AppWindowPorts ports() {
    AppWindowPorts p;
    p.new_address = [this] { return "http://127.0.0.1:1/?code=" + std::to_string(++addresses); };
    p.start_process = [this](
                          const fs::path&,
                          const std::vector<std::string>& args) -> std::unique_ptr<WatchedProcess> {
      std::lock_guard lock(mu);
      if (fail_start) throw LaunchError("no such file");
      starts.push_back(args);
      auto browser = std::make_shared<FakeBrowser>();
      browsers.push_back(browser);
      // The window owns a handle of its own; the test keeps the browser to end it.
      struct Handle final : WatchedProcess {
        std::shared_ptr<FakeBrowser> b;
        void wait() override { b->wait(); }
        void terminate() override { b->terminate(); }
      };
      auto handle = std::make_unique<Handle>();
      handle->b = browser;
      return handle;
    };
    p.open_default = [this](const std::string& address) {
      std::lock_guard lock(mu);
      opened_default.push_back(address);
    };
    p.raise = [this] { ++raised; };
    p.on_destroy = [this] { ++destroyed; };
    p.status = [this](const std::string& line) {
      std::lock_guard lock(mu);
      statuses.push_back(line);
    };
    return p;
  }
  std::shared_ptr<FakeBrowser> browser(std::size_t i) {
    std::lock_guard lock(mu);
    return browsers.at(i);
  }
};

TEST(AppWindowTest, ShowOpensOneWindowAtATimeOnAFreshAddressAndTheBrowsersEndIsTheClose) {
  Harness h;
  fs::create_directories(h.profile);
  {
    AppWindow window(fs::path("/opt/browser"), h.profile, 800, 600, h.ports());
    window.on_closing([&h] {
      ++h.closings;
      return false;
    });
    window.show();
    window.restore();
    window.show();
    ASSERT_EQ(h.starts.size(), 1u) << "an open window is brought forward, not opened again";
    EXPECT_EQ(h.raised.load(), 2);
    EXPECT_EQ(h.starts[0][0], "--app=http://127.0.0.1:1/?code=1");
    EXPECT_EQ(h.starts[0][1], "--user-data-dir=" + h.profile.string());

    h.browser(0)->end();  // the user closed it
    ASSERT_TRUE(test::eventually([&] { return h.closings.load() == 1; }));
    EXPECT_TRUE(test::eventually([&] { return !window.is_open(); }));
    window.show();
    ASSERT_EQ(h.starts.size(), 2u);
    EXPECT_EQ(h.starts[1][0], "--app=http://127.0.0.1:1/?code=2");

    window.destroy();
    window.destroy();
    EXPECT_TRUE(h.browser(1)->terminated());
    EXPECT_EQ(h.destroyed.load(), 1);
    window.show();
    EXPECT_EQ(h.starts.size(), 2u) << "nothing opens after the quit";
  }
  EXPECT_EQ(h.closings.load(), 1) << "the quit's own end of the browser is no close";
  EXPECT_FALSE(fs::exists(h.profile)) << "the profile goes with the window";
  EXPECT_TRUE(h.opened_default.empty());
}

TEST(AppWindowTest, WithoutABrowserOrWhenItCannotStartTheDefaultBrowserGetsTheAddress) {
  Harness h;
  {
    AppWindow window(std::nullopt, h.profile, 800, 600, h.ports());
    window.show();
    window.restore();
    window.show();
    EXPECT_EQ(h.opened_default, (std::vector<std::string>{"http://127.0.0.1:1/?code=1",
                                                          "http://127.0.0.1:1/?code=2"}));
    EXPECT_EQ(h.raised.load(), 0);
  }
  Harness failing;
  failing.fail_start = true;
  AppWindow window(fs::path("/opt/browser"), failing.profile, 800, 600, failing.ports());
  window.show();
  EXPECT_EQ(failing.opened_default, std::vector<std::string>{"http://127.0.0.1:1/?code=1"});
  ASSERT_EQ(failing.statuses.size(), 1u);
  EXPECT_EQ(failing.statuses[0], "无法启动浏览器窗口，改用默认浏览器：no such file");
}

TEST(AppWindowTest, TheWindowGoingEndsABrowserStillOpen) {
  Harness h;
  std::shared_ptr<FakeBrowser> browser;
  {
    AppWindow window(fs::path("/opt/browser"), h.profile, 800, 600, h.ports());
    window.show();
    browser = h.browser(0);
  }
  EXPECT_TRUE(browser->terminated());
  EXPECT_EQ(h.destroyed.load(), 0);
}

}  // namespace
}  // namespace qa
