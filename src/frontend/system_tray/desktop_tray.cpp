#include "frontend/system_tray/desktop_tray.h"

#include "backend/capture/tray_icon_image.h"
#include "core/best_effort.h"
#include "core/text.h"
#include "version.h"

namespace qa {

namespace {

// The tray whose menu action this thread is running, if any.
thread_local const DesktopTray* t_acting = nullptr;

}  // namespace

DesktopTray::DesktopTray(DesktopTrayPorts ports, DesktopTrayPlatform platform)
    : ports_(std::move(ports)), platform_(std::move(platform)) {}

DesktopTray::~DesktopTray() { stop_all(false); }

bool DesktopTray::has_icon() const {
  std::lock_guard lock(mu_);
  return icon_ != nullptr;
}

bool DesktopTray::has_mac_status_bar() const {
  std::lock_guard lock(mu_);
  return mac_status_bar_ != nullptr;
}

void DesktopTray::status(const std::string& line) const {
  if (ports_.queue_status) ports_.queue_status(line);
}

std::function<void()> DesktopTray::menu_action(std::function<void()> fn) {
  return [this, fn = std::move(fn)] {
    const DesktopTray* outer = t_acting;
    t_acting = this;
    try {
      if (fn) fn();
    } catch (...) {
      // A failing action must not take the toolkit's loop down.
    }
    t_acting = outer;
  };
}

std::vector<TrayMenuItem> DesktopTray::menu_items() {
  std::vector<TrayMenuItem> items{{"显示窗口", menu_action(ports_.show_window)}};
  if (ports_.pause) {
    auto pause = [this](const char* length) {
      return menu_action([this, length] {
        ports_.pause(length);
        refresh();
      });
    };
    if (ports_.is_paused && ports_.is_paused()) {
      items.push_back({"恢复记录", pause("off")});
    } else {
      items.push_back({"暂停 15 分钟", pause("15m")});
      items.push_back({"暂停 1 小时", pause("1h")});
      items.push_back({"暂停到明天", pause("tomorrow")});
      items.push_back({"暂停直到恢复", pause("indefinite")});
    }
  }
  items.push_back({"退出程序", menu_action(ports_.quit_app)});
  return items;
}

std::string DesktopTray::tooltip() const {
  const std::string line = ports_.recording_line ? ports_.recording_line() : "";
  return line.empty() ? std::string(APP_NAME) : concat({APP_NAME, "\n", line});
}

void DesktopTray::refresh() {
  std::lock_guard lock(mu_);
  if (!icon_) return;
  ignoring_failures([&] {
    icon_->set_tooltip(tooltip());
    icon_->set_menu(menu_items());
  });
}

void DesktopTray::start() {
  {
    std::lock_guard lock(mu_);
    start_thread_ = std::this_thread::get_id();
  }
  if (platform_.platform == PlatformKind::macos && start_mac_status_bar()) return;
  start_icon();
}

bool DesktopTray::start_mac_status_bar() {
  try {
    MacStatusBarContext context{platform_.platform,
                                platform_.load_appkit ? platform_.load_appkit() : AppKitLoad{},
                                platform_.assets_dir};
    auto bar = std::make_unique<MacStatusBar>(menu_action(ports_.show_window),
                                              menu_action(ports_.quit_app), std::move(context));
    bar->start();
    if (!bar->has_status_item()) return false;
    std::lock_guard lock(mu_);
    mac_status_bar_ = std::move(bar);
    return true;
  } catch (const std::exception& e) {
    status(std::string("macOS 菜单栏启动失败：") + e.what());
    return false;
  }
}

void DesktopTray::start_icon() {
  TrayToolkitLoad load = platform_.load_toolkit ? platform_.load_toolkit() : TrayToolkitLoad{};
  auto unavailable = [&](const std::string& error) {
    status("系统托盘未启用，未能加载 " + load.name + (error.empty() ? "" : "：" + error));
  };
  if (!load.toolkit) return unavailable(load.error);

  TrayIconRequest request;
  request.name = ICON_NAME;
  request.image =
      make_tray_icon_image(platform_.assets_dir, platform_.platform, *platform_.registry);
  request.title = tooltip();
  request.menu = menu_items();
  std::unique_ptr<TrayIcon> icon;
  try {
    icon = load.toolkit->create_icon(std::move(request));
  } catch (const std::exception& e) {
    // The toolkit loaded but cannot show an icon here: the same as having none.
    return unavailable(e.what());
  }
  std::lock_guard lock(mu_);
  toolkit_ = load.toolkit;
  icon_ = std::move(icon);
  if (icon_->has_own_loop()) {
    icon_loop_.start("tray-icon", [icon = icon_.get()] { icon->run(); });
  } else {
    icon_->run();
  }
}

void DesktopTray::stop() {
  bool elsewhere = false;
  {
    std::lock_guard lock(mu_);
    elsewhere = std::this_thread::get_id() != start_thread_;
  }
  stop_all(t_acting == this || elsewhere);
}

void DesktopTray::stop_all(bool keep_objects) {
  std::unique_ptr<MacStatusBar> bar;
  std::unique_ptr<TrayIcon> icon;
  std::vector<std::unique_ptr<TrayIcon>> old_icons;
  std::vector<std::unique_ptr<MacStatusBar>> old_bars;
  std::shared_ptr<TrayToolkit> toolkit;
  {
    std::lock_guard lock(mu_);
    bar = std::move(mac_status_bar_);
    icon = std::move(icon_);
    if (!keep_objects) {
      old_icons = std::move(retired_icons_);
      old_bars = std::move(retired_bars_);
      toolkit = std::move(toolkit_);
    }
  }
  if (bar) ignoring_failures([&] { bar->stop(); });
  if (icon) ignoring_failures([&] { icon->stop(); });
  if (keep_objects) {
    std::lock_guard lock(mu_);
    if (bar) retired_bars_.push_back(std::move(bar));
    if (icon) retired_icons_.push_back(std::move(icon));
    return;
  }
  icon_loop_.join_all();
  // Destroyed here, in this order: the objects before the module that made them.
  bar.reset();
  icon.reset();
  old_bars.clear();
  old_icons.clear();
  toolkit.reset();
}

}  // namespace qa
