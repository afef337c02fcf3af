#include "api/desktop_api/desktop_web_api.h"

#include <ostream>
#include <stdexcept>

#include "api/desktop_api/method_table.h"
#include "core/best_effort.h"

namespace qa {

namespace {

constexpr const char* kWindowHiddenStatus = "窗口已隐藏，可从 Dock 或菜单栏重新打开";
constexpr const char* kLogsRouteScript = "window.location.hash = '#/logs'";

}  // namespace

DesktopWebApi::DesktopWebApi(RecorderPort& app, CloudAPI& cloud, UpdatePort& updates,
                             const AutostartPort& startup, ProcessLauncher& launcher,
                             DesktopApiOptions options)
    : app_(app),
      cloud_(cloud),
      updates_(updates),
      startup_(startup),
      launcher_(launcher),
      options_(std::move(options)) {
  build_dispatcher();
}

DesktopWebApi::~DesktopWebApi() {
  timers_.cancel_all();
  {
    std::lock_guard lock(token_stats_refresh_lock_);
    token_stats_stopping_ = true;
  }
  token_stats_refresh_.join_all();
}

void DesktopWebApi::set_window(Window* window) { window_.store(window); }

void DesktopWebApi::set_tray(std::function<void()> stop_tray) {
  std::lock_guard lock(tray_mu_);
  stop_tray_ = std::move(stop_tray);
}

void DesktopWebApi::show_window() {
  Window* w = window();
  if (w == nullptr) return;
  ignoring_failures([w] { w->show(); });
  ignoring_failures([w] { w->restore(); });
}

void DesktopWebApi::open_logs_view() {
  show_window();
  Window* w = window();
  if (w == nullptr) return;
  ignoring_failures([w] { w->evaluate_js(kLogsRouteScript); });
}

void DesktopWebApi::hide_to_tray() {
  Window* w = window();
  if (w == nullptr) return;
  ignoring_failures([w] { w->hide(); });
}

bool DesktopWebApi::handle_window_closing() {
  if (allow_window_close_.load()) return true;
  Window* w = window();
  if (w != nullptr) {
    if (options_.platform == PlatformKind::windows) {
      ignoring_failures(
          [this] { timers_.run_after(options_.timing.hide_delay, [this] { hide_to_tray(); }); });
    } else {
      ignoring_failures([w] { w->hide(); });
      ignoring_failures([this] { app_.queue_status(kWindowHiddenStatus); });
    }
  }
  return false;
}

Json DesktopWebApi::quit_app() {
  allow_window_close_.store(true);
  app_.shutdown();
  std::function<void()> stop_tray;
  {
    std::lock_guard lock(tray_mu_);
    stop_tray = stop_tray_;
  }
  if (stop_tray) stop_tray();
  Window* w = window();
  // A second quit (tray and page at once, or the delayed quit) must not destroy the
  // window twice.
  if (w != nullptr && !window_destroyed_.exchange(true)) ignoring_failures([w] { w->destroy(); });
  return {{"ok", true}};
}

void ensure_api_methods_exposed(Window& window, const DesktopWebApi& api, std::ostream& console) {
  const ApiDispatcher& dispatcher = api.dispatcher();
  auto page_function = [&dispatcher](const std::string& name) {
    return [&dispatcher, name](const Json& args) -> Json {
      BridgeAnswer answer = dispatcher.call(name, args);
      if (!answer.ok) throw std::runtime_error(answer.error);
      return std::move(answer.result);
    };
  };
  for (const auto& name : dispatcher.names()) {
    try {
      window.expose(name, page_function(name));
    } catch (...) {
      // The explicit pass below covers what matters.
    }
  }
  int count = 0;
  for (const auto& method : DESKTOP_API_METHODS) {
    try {
      if (!dispatcher.has(method.name)) throw std::runtime_error("没有这个方法");
      window.expose(method.name, page_function(method.name));
      ++count;
    } catch (const std::exception& e) {
      console << "手动暴露方法 " << method.name << " 失败: " << e.what() << std::endl;
    }
  }
  console << "手动暴露 " << count << " 个 API 方法到 window._functions" << std::endl;
}

}  // namespace qa
