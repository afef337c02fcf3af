#include "app/single_instance.h"

#include "app/console.h"
#include "version.h"

namespace qa {

bool bring_window_to_front(InstanceMutexApi& api) {
  constexpr int SW_RESTORE = 9;
  void* window = api.find_window(APP_NAME);
  if (window == nullptr) return false;
  api.show_window(window, SW_RESTORE);
  api.set_foreground_window(window);
  return true;
}

bool ensure_single_instance(InstanceMutexApi& api) {
  constexpr unsigned long ERROR_ALREADY_EXISTS = 183;
  if (api.create_owned_mutex(SINGLE_INSTANCE_MUTEX) != ERROR_ALREADY_EXISTS) return true;
  // A browser's app window that was closed is opened again by the running copy's tray.
  if (!bring_window_to_front(api) && !api.ask_tray_to_show()) {
    console_line(std::string(APP_NAME) + " 已在运行（无窗口可显示），本次启动已退出");
  }
  return false;
}

FolderInstance claim_data_folder(const std::filesystem::path& data_dir) {
  InstanceClaim claim = claim_instance(data_dir);
  if (!claim.held_elsewhere) {
    if (!claim.error.empty()) console_line("单实例检查不可用，继续运行：" + claim.error);
    return {false, std::move(claim.lock)};
  }
  if (ask_running_copy_to_show(data_dir) != ShowAnswer::shown) {
    console_line(std::string(APP_NAME) + " 已在运行（无窗口可显示），本次启动已退出");
  }
  return {true, nullptr};
}

}  // namespace qa
