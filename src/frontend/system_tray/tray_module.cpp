#include "frontend/system_tray/tray_module.h"

#include <stdexcept>

#include "backend/platform/loadable_module.h"
#include "backend/platform/platform_kind.h"

namespace qa {

namespace {

constexpr const char* kAppIndicatorName = "ayatana-appindicator";

}  // namespace

TrayToolkitLoad load_tray_module(const std::filesystem::path& path) {
  TrayToolkitLoad load{kAppIndicatorName, nullptr, ""};
#if defined(_WIN32)
  load.error = "此平台不加载托盘模块：" + path.string();
#else
  try {
    auto module = std::make_shared<LoadableModule>(path);
    TrayToolkit* toolkit = module->function<TrayModuleFactory>(TRAY_MODULE_FACTORY)();
    if (toolkit == nullptr) throw std::runtime_error("托盘模块没有提供托盘");
    // The toolkit shares the module's lifetime.
    load.toolkit = std::shared_ptr<TrayToolkit>(module, toolkit);
  } catch (const std::exception& e) {
    load.error = e.what();
  }
#endif
  return load;
}

TrayToolkitLoad load_host_tray_toolkit(const std::filesystem::path& module_dir) {
  if (HOST_PLATFORM != PlatformKind::other) return {"托盘组件", nullptr, "此平台的托盘尚未接入"};
  return load_tray_module(module_dir / TRAY_MODULE_FILE);
}

}  // namespace qa
