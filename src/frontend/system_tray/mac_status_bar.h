#pragma once
// The program's item in the macOS menu bar: the icon (or the name as text when no icon
// file can be used), a tooltip and the two-item menu. Lives on the main thread.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/platform/appkit_status_bar.h"
#include "backend/platform/platform_kind.h"

namespace qa {

// The target of the menu items: "showWindow:" calls "show_window", "quitApp:" calls
// "quit". The menu does not keep it, so the status bar does.
class MacStatusBarController final : public MacMenuTarget {
 public:
  explicit MacStatusBarController(std::map<std::string, std::function<void()>> callbacks)
      : callbacks_(std::move(callbacks)) {}
  void perform(const std::string& selector) override;

 private:
  std::map<std::string, std::function<void()>> callbacks_;
};

struct MacStatusBarContext {
  PlatformKind platform = HOST_PLATFORM;
  AppKitLoad appkit;
  std::filesystem::path assets_dir;
};

class MacStatusBar {
 public:
  static constexpr double ICON_POINTS = 18;
  static constexpr int MIN_ICON_PIXELS = 36;

  MacStatusBar(std::function<void()> on_show_window, std::function<void()> on_quit,
               MacStatusBarContext context);
  ~MacStatusBar();
  MacStatusBar(const MacStatusBar&) = delete;
  MacStatusBar& operator=(const MacStatusBar&) = delete;

  // Throws std::runtime_error when the menu bar cannot be used here.
  void start();
  void stop();
  bool has_status_item() const { return status_item_ != nullptr; }

  // (file name, template flag) in the order they are tried.
  std::vector<std::pair<std::string, bool>> status_icon_candidates() const;
  bool prefers_light_status_icon() const;
  std::unique_ptr<MacImage> load_mac_status_icon() const;

 private:
  void add_item(const std::string& title, const std::string& action);

  std::function<void()> on_show_window_;
  std::function<void()> on_quit_;
  MacStatusBarContext context_;
  std::unique_ptr<MacStatusItem> status_item_;
  std::unique_ptr<MacMenu> menu_;
  std::unique_ptr<MacStatusBarController> controller_;
  std::unique_ptr<MacImage> icon_image_;
};

}  // namespace qa
