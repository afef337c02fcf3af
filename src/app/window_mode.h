#pragma once
// The main window: the toolkit module, the window with the desktop web API attached,
// and its loop on the main thread.

#include <filesystem>
#include <memory>
#include <string>

#include "app/program.h"
#include "app/window_layout.h"
#include "backend/platform/loadable_module.h"
#include "backend/platform/window_toolkit.h"

namespace qa {

inline constexpr const char* WINDOW_MODULE_VARIABLE = "WEXMOOR_WINDOW_MODULE";

struct LoadedToolkit {
  LoadableModule module;
  std::unique_ptr<WindowToolkit> toolkit;
};

// Opens the window module (the variable's file, else beside the program, else the
// installed modules folder) and its toolkit. On failure prints the two lines that say
// why and what to install, and answers an empty toolkit.
LoadedToolkit load_window_toolkit(const std::filesystem::path& program_dir);

// Steps from sizing the window to the end of its loop.
void run_main_window(Program& program, WindowToolkit& toolkit, const FrontendLocation& frontend);

}  // namespace qa
