#pragma once
// Finding the tray-icon toolkit: on Linux the ayatana-appindicator module built beside
// the program, opened at run time so that a machine without the library runs on
// without a tray.

#include <filesystem>
#include <memory>
#include <string>

#include "backend/platform/tray.h"

namespace qa {

struct TrayToolkitLoad {
  std::string name;  // the toolkit as the user knows it
  // Null when it cannot be used; keeps its module loaded while held.
  std::shared_ptr<TrayToolkit> toolkit;
  std::string error;  // why not, when known
};

// The toolkit in the module file `path`.
TrayToolkitLoad load_tray_module(const std::filesystem::path& path);

// The host's tray toolkit: the module beside the program, or in the library folder of
// an installed one (../lib/quindle_assistant), as the window module is found.
TrayToolkitLoad load_host_tray_toolkit(const std::filesystem::path& program_dir);

}  // namespace qa
