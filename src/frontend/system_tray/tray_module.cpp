#include "frontend/system_tray/tray_module.h"

#include <system_error>
#include <vector>

#include "backend/platform/loadable_module.h"
#include "backend/platform/platform_kind.h"

namespace qa {

namespace {

constexpr const char* kAppIndicatorName = "ayatana-appindicator";

// The module and the toolkit it made; the toolkit goes first.
struct LoadedTray {
  LoadableModule module;
  std::unique_ptr<TrayToolkit> toolkit;
};

}  // namespace

TrayToolkitLoad load_tray_module(const std::filesystem::path& path) {
  TrayToolkitLoad load{kAppIndicatorName, nullptr, ""};
  auto loaded = std::make_shared<LoadedTray>();
  loaded->module = LoadableModule(path);
  auto* factory = loaded->module.is_open()
                      ? loaded->module.function<TrayModuleFactory>(TRAY_MODULE_FACTORY)
                      : nullptr;
  if (factory == nullptr) {
    load.error = loaded->module.error();
    return load;
  }
  loaded->toolkit.reset(factory(TRAY_MODULE_ABI, &load.error));
  if (loaded->toolkit) load.toolkit = std::shared_ptr<TrayToolkit>(loaded, loaded->toolkit.get());
  return load;
}

TrayToolkitLoad load_host_tray_toolkit(const std::filesystem::path& program_dir) {
  if (HOST_PLATFORM == PlatformKind::windows) {
    std::shared_ptr<TrayToolkit> builtin = make_builtin_tray_toolkit();
    return {"Windows 通知区域", builtin, builtin ? "" : "无法使用 Shell_NotifyIconW"};
  }
  if (HOST_PLATFORM != PlatformKind::other) return {"托盘组件", nullptr, "此平台的托盘尚未接入"};
  return load_tray_module(find_program_module(program_dir, TRAY_MODULE_NAME));
}

}  // namespace qa
