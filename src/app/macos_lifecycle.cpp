#include "app/macos_lifecycle.h"

#include "core/best_effort.h"
#include "core/owned_threads.h"

namespace qa {

namespace {

constexpr long NS_TERMINATE_NOW = 1;

bool reopen(MacApplication& app, const MacLifecycleTarget& target) {
  try {
    target.window->restore();
    target.window->show();
    app.activate_ignoring_other_apps();
  } catch (const std::exception& e) {
    target.console(std::string("恢复窗口异常: ") + e.what());
  }
  return true;
}

long terminate(const MacLifecycleTarget& target) {
  target.console("接收到退出请求 (Cmd+Q / Dock 右键退出)");
  target.api->allow_window_close();
  if (target.stop_tray) ignoring_failures(target.stop_tray);
  try {
    target.window->destroy();
  } catch (const std::exception& e) {
    target.console(std::string("销毁窗口异常: ") + e.what());
  }
  return NS_TERMINATE_NOW;
}

}  // namespace

void configure_macos_lifecycle(OwnedThreads& threads, MacApplication* app,
                               const std::string& bridge_error, MacLifecycleTarget target,
                               MacLifecycleTiming timing) {
  if (app == nullptr) {
    target.console("缺少 AppKit 桥接组件（" + bridge_error +
                   "），无法安装 macOS Dock 生命周期钩子");
    return;
  }
  threads.start("macos-lifecycle", [app, target = std::move(target), timing] {
    std::optional<std::string> delegate;
    for (int i = 0; i < timing.delegate_attempts && !delegate; ++i) {
      delegate = app->delegate_class_name();
      if (!delegate) std::this_thread::sleep_for(timing.delegate_wait);
    }
    if (!delegate) {
      target.console("超时：无法获取 NSApp.delegate，macOS 生命周期补丁未注入");
      return;
    }
    target.console("macOS 生命周期补丁 — 找到 Delegate 类: " + *delegate);
    try {
      app->replace_delegate_handlers([app, target] { return reopen(*app, target); },
                                     [target] { return terminate(target); });
      target.console("macOS 生命周期补丁注入成功");
    } catch (const std::exception& e) {
      target.console(std::string("macOS 生命周期补丁注入失败: ") + e.what());
    }
  });
}

}  // namespace qa
