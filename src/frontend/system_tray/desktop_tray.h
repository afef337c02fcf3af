#pragma once
// The program's permanent place on the desktop: the macOS menu-bar item, or an icon in
// the system tray, each with the menu "显示窗口" / "退出程序". Started once on the main
// thread before the window loop; stopped by quitting and again by start-up's final
// clean-up, so stop() is harmless any number of times, from any thread, also from
// inside its own menu action. Toolkits want their objects let go on the thread that
// made them: a stop elsewhere, or inside a menu action, takes the icon away at once
// but leaves its destruction to the next stop on the starting thread (start-up's
// final clean-up) or to the destructor.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/platform/appkit_status_bar.h"
#include "backend/platform/platform_kind.h"
#include "backend/platform/registry.h"
#include "backend/platform/tray.h"
#include "core/owned_threads.h"
#include "frontend/system_tray/mac_status_bar.h"
#include "frontend/system_tray/tray_module.h"

namespace qa {

// What the tray does to the program: the API's show_window and quit_app, and the
// recorder's status line; and the user's pause, from the menu, with what the tooltip
// says of recording.
struct DesktopTrayPorts {
  std::function<void()> show_window;
  std::function<void()> quit_app;
  std::function<void(const std::string&)> queue_status;
  // "15m", "1h", "tomorrow", "indefinite" or "off"; empty: the menu has no pause items.
  std::function<void(const std::string&)> pause = {};
  std::function<bool()> is_paused = {};
  // The tooltip's line under the program's name ("" for none).
  std::function<std::string()> recording_line = {};
};

struct DesktopTrayPlatform {
  PlatformKind platform = HOST_PLATFORM;
  std::filesystem::path assets_dir;
  Registry* registry = &host_registry();
  std::function<AppKitLoad()> load_appkit = host_appkit;
  // Asked at start, only when the tray toolkit is needed.
  std::function<TrayToolkitLoad()> load_toolkit;
};

class DesktopTray {
 public:
  static constexpr const char* ICON_NAME = "quindle_assistant";

  DesktopTray(DesktopTrayPorts ports, DesktopTrayPlatform platform);
  ~DesktopTray();
  DesktopTray(const DesktopTray&) = delete;
  DesktopTray& operator=(const DesktopTray&) = delete;

  void start();
  void stop();
  // Shows the recording state anew in the tooltip and the menu; from any thread.
  void refresh();

  bool has_icon() const;
  bool has_mac_status_bar() const;

 private:
  std::function<void()> menu_action(std::function<void()> fn);
  std::vector<TrayMenuItem> menu_items();
  std::string tooltip() const;
  void status(const std::string& line) const;
  bool start_mac_status_bar();
  void start_icon();
  void stop_all(bool keep_objects);

  DesktopTrayPorts ports_;
  DesktopTrayPlatform platform_;

  mutable std::mutex mu_;  // guards the members below
  std::thread::id start_thread_;
  std::shared_ptr<TrayToolkit> toolkit_;
  std::unique_ptr<TrayIcon> icon_;
  std::unique_ptr<MacStatusBar> mac_status_bar_;
  OwnedThreads icon_loop_;  // joined outside mu_
  // Stopped but not yet let go (see above).
  std::vector<std::unique_ptr<TrayIcon>> retired_icons_;
  std::vector<std::unique_ptr<MacStatusBar>> retired_bars_;
};

}  // namespace qa
