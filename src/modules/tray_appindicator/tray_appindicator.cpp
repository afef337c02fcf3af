// The tray icon through libayatana-appindicator: a StatusNotifierItem on the session
// bus, with GTK's own status icon as the library's fall-back. The program's GTK main
// loop (run by the window module on the main thread) carries it: icons are made on
// that thread, their menu actions run in that loop, and whatever another thread asks
// of an icon is handed to the loop.

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend/platform/tray.h"

namespace {

// One icon's GTK side. Touched only on the GTK thread, except `stopped`.
struct Indicator {
  std::thread::id gtk_thread = std::this_thread::get_id();
  std::atomic<bool> stopped{false};
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::vector<GtkWidget*> items;
  std::vector<std::function<void()>> actions;
  std::string icon_dir;
  std::string icon_file;

  void hide() {
    if (indicator != nullptr) app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
  }
  void release();
};

// The newest icon still shown, for the test entry point. GTK thread only.
Indicator* g_newest = nullptr;

void Indicator::release() {
  if (g_newest == this) g_newest = nullptr;
  if (indicator != nullptr) {
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator);
    indicator = nullptr;
  }
  if (menu != nullptr) {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    menu = nullptr;
  }
  items.clear();
  if (!icon_file.empty()) g_remove(icon_file.c_str());
  if (!icon_dir.empty()) g_rmdir(icon_dir.c_str());
  icon_file.clear();
  icon_dir.clear();
}

// Runs job on the GTK thread: now when this is it (unless deferred), else from the
// main loop.
void on_gtk_thread(const std::shared_ptr<Indicator>& ind, std::function<void(Indicator&)> job,
                   bool defer = false) {
  if (!defer && std::this_thread::get_id() == ind->gtk_thread) return job(*ind);
  auto* call = new std::function<void()>([ind, job = std::move(job)] { job(*ind); });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      call, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

struct ItemData {
  Indicator* owner;
  std::size_t index;
};

void on_activate(GtkMenuItem*, gpointer data) {
  const auto* d = static_cast<const ItemData*>(data);
  if (d->owner->stopped.load()) return;
  // A copy: the action may stop the icon and so release what `d` points into.
  const auto action = d->owner->actions[d->index];
  if (action) action();
}

// The menu anew from items; the one before (if any) goes. GTK thread only.
void build_menu(Indicator& ind, std::vector<qa::TrayMenuItem> menu) {
  if (ind.menu != nullptr) {
    gtk_widget_destroy(ind.menu);
    g_object_unref(ind.menu);
  }
  ind.items.clear();
  ind.actions.clear();
  ind.menu = gtk_menu_new();
  g_object_ref_sink(ind.menu);
  for (std::size_t i = 0; i < menu.size(); ++i) {
    GtkWidget* item = gtk_menu_item_new_with_label(menu[i].title.c_str());
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_activate), new ItemData{&ind, i},
        [](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(ind.menu), item);
    gtk_widget_show(item);
    ind.items.push_back(item);
    ind.actions.push_back(std::move(menu[i].action));
  }
  if (ind.indicator != nullptr) app_indicator_set_menu(ind.indicator, GTK_MENU(ind.menu));
}

std::string runtime_icon_dir() {
  gchar* pattern = g_build_filename(g_get_user_runtime_dir(), "quindle_tray-XXXXXX", nullptr);
  gchar* made = g_mkdtemp_full(pattern, 0700);
  std::string dir = made != nullptr ? made : "";
  g_free(pattern);
  if (dir.empty()) throw std::runtime_error("无法创建托盘图标目录");
  return dir;
}

// The picture goes into a folder of our own, as a file the indicator can read.
void write_icon(Indicator& ind, const qa::TrayIconRequest& request) {
  const qa::RawImage& img = request.image;
  if (img.channels != 4 || img.width <= 0 || img.height <= 0 ||
      img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * 4)
    throw std::runtime_error("托盘图标图像无效");
  ind.icon_dir = runtime_icon_dir();
  gchar* file = g_build_filename(ind.icon_dir.c_str(), (request.name + ".png").c_str(), nullptr);
  ind.icon_file = file;
  g_free(file);
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(img.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, img.width,
                               img.height, img.width * 4, nullptr, nullptr);
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save(pixbuf, ind.icon_file.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = std::string("无法写入托盘图标：") + (error ? error->message : "");
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }
}

class AppIndicatorIcon final : public qa::TrayIcon {
 public:
  explicit AppIndicatorIcon(std::shared_ptr<Indicator> ind) : ind_(std::move(ind)) {}
  ~AppIndicatorIcon() override {
    ind_->stopped.store(true);
    on_gtk_thread(ind_, [](Indicator& i) { i.release(); });
  }
  bool has_own_loop() const override { return false; }
  void run() override {}
  void stop() override {
    ind_->stopped.store(true);
    on_gtk_thread(ind_, [](Indicator& i) { i.hide(); });
  }
  // The indicator's title is what the panels show on hover.
  void set_tooltip(const std::string& text) override {
    on_gtk_thread(ind_, [text](Indicator& i) {
      if (i.indicator != nullptr && !i.stopped.load())
        app_indicator_set_title(i.indicator, text.c_str());
    });
  }
  // Deferred even on the GTK thread: the menu may be the one whose item is being
  // activated right now.
  void set_menu(std::vector<qa::TrayMenuItem> menu) override {
    auto shared = std::make_shared<std::vector<qa::TrayMenuItem>>(std::move(menu));
    on_gtk_thread(
        ind_,
        [shared](Indicator& i) {
          if (i.indicator != nullptr && !i.stopped.load()) build_menu(i, std::move(*shared));
        },
        true);
  }

 private:
  std::shared_ptr<Indicator> ind_;
};

class AppIndicatorToolkit final : public qa::TrayToolkit {
 public:
  std::unique_ptr<qa::TrayIcon> create_icon(qa::TrayIconRequest request) override {
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("GTK 无法连接到图形界面");
    auto ind = std::make_shared<Indicator>();
    try {
      write_icon(*ind, request);
    } catch (...) {
      ind->release();
      throw;
    }
    // The icon by its file's full path rather than a theme path: with a theme path the
    // library walks GTK's icon search path and reads one entry past its end.
    ind->indicator = app_indicator_new(request.name.c_str(), ind->icon_file.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(ind->indicator, request.title.c_str());
    build_menu(*ind, std::move(request.menu));
    app_indicator_set_status(ind->indicator, APP_INDICATOR_STATUS_ACTIVE);
    g_newest = ind.get();
    return std::make_unique<AppIndicatorIcon>(std::move(ind));
  }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) qa::TrayToolkit* quindle_tray_toolkit_create(
    int abi, std::string* error) {
  if (abi != qa::TRAY_MODULE_ABI) {
    if (error != nullptr)
      *error = "托盘模块版本不符（模块 " + std::to_string(qa::TRAY_MODULE_ABI) + "，程序 " +
               std::to_string(abi) + "）";
    return nullptr;
  }
  return new AppIndicatorToolkit;
}

// For tests: clicks item `index` of the newest icon's menu, on the calling (GTK)
// thread, as GTK does when the user picks it. False when there is no such item.
__attribute__((visibility("default"))) bool qa_tray_module_activate(int index) {
  if (g_newest == nullptr || index < 0 || static_cast<std::size_t>(index) >= g_newest->items.size())
    return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(g_newest->items[static_cast<std::size_t>(index)]));
  return true;
}

}  // extern "C"
