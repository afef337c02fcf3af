#include "app/app_window.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/crypto.h"
#include "core/path_text.h"
#include "core/text.h"

namespace qa {

namespace fs = std::filesystem;

std::vector<fs::path> app_browser_candidates(PlatformKind platform, const EnvironmentLookup& env) {
  if (std::optional<std::string> chosen = env(APP_BROWSER_VARIABLE);
      chosen && !trim(*chosen).empty()) {
    return {fs::path(trim(*chosen))};
  }
  std::vector<fs::path> found;
  if (platform == PlatformKind::windows) {
    // Edge comes with Windows; Chrome where someone took Edge away.
    const char* roots[] = {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"};
    for (const char* browser :
         {"Microsoft\\Edge\\Application\\msedge.exe", "Google\\Chrome\\Application\\chrome.exe"}) {
      for (const char* root : roots) {
        std::optional<std::string> dir = env(root);
        if (dir && !trim(*dir).empty()) found.push_back(fs::path(*dir + "\\" + browser));
      }
    }
    return found;
  }
  const std::optional<std::string> path = env("PATH");
  if (!path) return found;
  for (const char* name : {"chromium", "chromium-browser", "google-chrome-stable", "google-chrome",
                           "microsoft-edge-stable", "microsoft-edge"}) {
    for (const std::string& dir : split(*path, ':')) {
      // An empty entry would mean the current folder, where anything could lie.
      if (!dir.empty() && dir.front() == '/') found.push_back(fs::path(dir) / name);
    }
  }
  return found;
}

std::optional<fs::path> find_app_browser(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> app_window_arguments(const std::string& address,
                                              const fs::path& profile_dir, int width, int height) {
  return {"--app=" + address, "--user-data-dir=" + path_utf8(profile_dir), "--no-first-run",
          "--no-default-browser-check",
          "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
}

fs::path make_app_window_profile() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = fs::current_path();
  dir /= "quindle_assistant-window-" + hex_lower(random_bytes(8));
  fs::create_directories(dir, ec);
  return dir;
}

AppWindow::AppWindow(std::optional<fs::path> browser, fs::path profile_dir, int width, int height,
                     AppWindowPorts ports)
    : browser_(std::move(browser)),
      profile_dir_(std::move(profile_dir)),
      width_(width),
      height_(height),
      ports_(std::move(ports)) {}

AppWindow::~AppWindow() {
  std::vector<std::shared_ptr<WatchedProcess>> started;
  {
    std::lock_guard lock(mu_);
    destroyed_ = true;
    open_.reset();
    started = started_;
  }
  for (const auto& process : started) process->terminate();
  watchers_.join_all();
  started.clear();
  {
    std::lock_guard lock(mu_);
    started_.clear();
  }
  // The browser's last helpers may still hold files for a moment after it ended.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::error_code ec;
    fs::remove_all(profile_dir_, ec);
    if (!fs::exists(profile_dir_, ec)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool AppWindow::is_open() const {
  std::lock_guard lock(mu_);
  return open_ != nullptr;
}

void AppWindow::on_closing(ClosingHandler handler) {
  std::lock_guard lock(mu_);
  closing_ = std::move(handler);
}

void AppWindow::show() {
  std::unique_lock lock(mu_);
  if (destroyed_) return;
  if (open_) {
    lock.unlock();
    if (ports_.raise) ports_.raise();
    return;
  }
  const std::string address = ports_.new_address ? ports_.new_address() : std::string();
  if (browser_) {
    try {
      std::shared_ptr<WatchedProcess> process = ports_.start_process(
          *browser_, app_window_arguments(address, profile_dir_, width_, height_));
      open_ = process;
      started_.push_back(process);
      watchers_.start("app-window", [this, process] { watch(process); });
      return;
    } catch (const std::exception& e) {
      if (ports_.status)
        ports_.status(std::string("无法启动浏览器窗口，改用默认浏览器：") + e.what());
    }
  }
  lock.unlock();
  try {
    if (ports_.open_default) ports_.open_default(address);
  } catch (const std::exception& e) {
    if (ports_.status) ports_.status(std::string("无法打开默认浏览器：") + e.what());
  }
}

void AppWindow::restore() {
  if (is_open() && ports_.raise) ports_.raise();
}

void AppWindow::watch(std::shared_ptr<WatchedProcess> process) {
  process->wait();
  ClosingHandler handler;
  {
    std::lock_guard lock(mu_);
    if (open_ == process) open_.reset();
    if (!destroyed_) handler = closing_;
  }
  // The user closed the browser's window: the main window's close.
  if (handler) handler();
}

void AppWindow::destroy() {
  std::vector<std::shared_ptr<WatchedProcess>> started;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    destroyed_ = true;
    open_.reset();
    started = started_;
  }
  for (const auto& process : started) process->terminate();
  if (ports_.on_destroy) ports_.on_destroy();
}

}  // namespace qa
