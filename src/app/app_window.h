#pragma once
// The main window where there is no web-view module: an app window of the system's
// Edge, Chrome or Chromium (--app=) on browser mode's address, with a private profile
// of the run that goes at exit. The program started that browser and watches it, so
// the browser's end is the window's close; showing the window again starts a new one
// on a fresh address. Without such a browser the front end opens in the default
// browser instead, which the program can neither watch nor close.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/platform/platform_kind.h"
#include "backend/platform/watched_process.h"
#include "backend/platform/window.h"
#include "core/owned_threads.h"

namespace qa {

// Names the browser to use instead of looking for one; a missing file means none.
inline constexpr const char* APP_BROWSER_VARIABLE = "WEXMOOR_APP_BROWSER";

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Where to look, in order: the variable's file alone when it is set; on Windows Edge
// then Chrome in the system's and the user's program folders; elsewhere Chromium,
// Chrome and Edge on PATH.
std::vector<std::filesystem::path> app_browser_candidates(PlatformKind platform,
                                                          const EnvironmentLookup& env);

// The first candidate that is a file; nullopt when there is none.
std::optional<std::filesystem::path> find_app_browser(
    const std::vector<std::filesystem::path>& candidates);

// The browser's arguments for one app window.
std::vector<std::string> app_window_arguments(const std::string& address,
                                              const std::filesystem::path& profile_dir, int width,
                                              int height);

// A private profile folder for this run in the temporary folder, made anew.
std::filesystem::path make_app_window_profile();

struct AppWindowPorts {
  // A fresh address of the front end for each window opened.
  std::function<std::string()> new_address;
  std::function<std::unique_ptr<WatchedProcess>(const std::filesystem::path&,
                                                const std::vector<std::string>&)>
      start_process = start_watched_process;
  // Hands an address to the default browser; throws LaunchError.
  std::function<void(const std::string&)> open_default;
  // Brings a window that is still open to the front (may be empty).
  std::function<void()> raise;
  // quit: the program ends once the window is gone.
  std::function<void()> on_destroy;
  std::function<void(const std::string&)> status;
};

class AppWindow final : public Window {
 public:
  // browser: empty for the default browser. The profile folder is removed when the
  // window goes.
  AppWindow(std::optional<std::filesystem::path> browser, std::filesystem::path profile_dir,
            int width, int height, AppWindowPorts ports);
  ~AppWindow() override;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Opens a window when none is open; brings the open one forward otherwise.
  void show() override;
  // A browser window cannot be hidden by another program; closing it is the hide.
  void hide() override {}
  void restore() override;
  // Closes the browser for good and ends the program's run.
  void destroy() override;
  // The page is another program's: no scripts, no dialogs, the bridge is the server's.
  void evaluate_js(const std::string&) override {}
  std::vector<std::string> save_file_dialog(const std::string&) override { return {}; }
  void expose(const std::string&, PageFunction) override {}
  void on_closing(ClosingHandler handler) override;

  bool is_open() const;

 private:
  void watch(std::shared_ptr<WatchedProcess> process);

  const std::optional<std::filesystem::path> browser_;
  const std::filesystem::path profile_dir_;
  const int width_;
  const int height_;
  AppWindowPorts ports_;

  mutable std::mutex mu_;  // guards the members below
  std::shared_ptr<WatchedProcess> open_;
  std::vector<std::shared_ptr<WatchedProcess>> started_;
  ClosingHandler closing_;
  bool destroyed_ = false;
  OwnedThreads watchers_;
};

}  // namespace qa
