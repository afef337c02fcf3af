#pragma once
// The tray-icon toolkit: an icon in the system tray with a picture, a title and a
// menu. Header only, so that a toolkit module can implement it without linking the
// program's libraries.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/platform/raw_image.h"

namespace qa {

struct TrayMenuItem {
  std::string title;
  std::function<void()> action;
};

struct TrayIconRequest {
  std::string name;  // how the icon identifies itself to the system
  RawImage image;    // RGBA
  std::string title;
  std::vector<TrayMenuItem> menu;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // True when run() is a loop of the icon's own that blocks until stop() and needs a
  // thread; false when the icon lives on the program's main loop and run() returns.
  virtual bool has_own_loop() const = 0;
  virtual void run() = 0;
  // Takes the icon away and ends run(). Callable from any thread, also from inside
  // one of the icon's menu actions, any number of times; after it no action runs.
  virtual void stop() = 0;
  // The text shown when the pointer rests on the icon; callable from any thread.
  virtual void set_tooltip(const std::string& text) { (void)text; }
  // Replaces the menu; callable from any thread, also from inside a menu action (the
  // new menu then takes over once that action has returned).
  virtual void set_menu(std::vector<TrayMenuItem> menu) { (void)menu; }
};

class TrayToolkit {
 public:
  virtual ~TrayToolkit() = default;
  // Throws std::runtime_error when the icon cannot be made.
  virtual std::unique_ptr<TrayIcon> create_icon(TrayIconRequest request) = 0;
};

// Bumped whenever these interfaces change, so a stale module is refused instead of
// crashing.
inline constexpr int TRAY_MODULE_ABI = 2;
inline constexpr const char* TRAY_MODULE_NAME = "quindle_tray_appindicator";
// A tray module exports one function of this type under this name, with C linkage: a
// new toolkit for the caller to own, or null with *error saying why (a module built
// for another `abi` refuses).
inline constexpr const char* TRAY_MODULE_FACTORY = "quindle_tray_toolkit_create";
using TrayModuleFactory = TrayToolkit*(int abi, std::string* error);

// The toolkit built into the program where the system's own tray needs no module
// (Windows: Shell_NotifyIconW); null elsewhere.
std::unique_ptr<TrayToolkit> make_builtin_tray_toolkit();
// The class of the built-in tray's hidden window, by which another copy finds it.
inline constexpr const char* BUILTIN_TRAY_WINDOW_CLASS = "QuindleAssistantTray";
// What another copy sends that window to have the main window shown.
inline constexpr const char* BUILTIN_TRAY_SHOW_MESSAGE = "QuindleAssistantShowWindow";

}  // namespace qa
