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
  if (HOST_PLATFORM != PlatformKind::other) return {"托盘组件", nullptr, "此平台的托盘尚未接入"};
  const std::string file = module_file_name(TRAY_MODULE_NAME);
  const std::vector<std::filesystem::path> candidates = {
      program_dir / file, program_dir / ".." / "lib" / "quindle_assistant" / file};
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return load_tray_module(candidate);
  }
  return load_tray_module(candidates.front());
}

}  // namespace qa
