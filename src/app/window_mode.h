#pragma once
// The main window: the toolkit module, the window with the desktop web API attached,
// and its loop on the main thread.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "app/window_layout.h"
#include "backend/platform/loadable_module.h"
#include "backend/platform/window_toolkit.h"
#include "frontend/system_tray/desktop_tray.h"

namespace qa {

inline constexpr const char* WINDOW_MODULE_VARIABLE = "WEXMOOR_WINDOW_MODULE";

struct LoadedToolkit {
  LoadableModule module;
  std::unique_ptr<WindowToolkit> toolkit;
  // Without a toolkit: the two lines that say why and what to install.
  std::vector<std::string> failure;
};

// Sets, where the user has not, the variables that keep GTK and WebKitGTK off the GL
// stack in the program's own process. Before any thread starts: the environment is
// not safe to change while another thread may read it.
void prepare_window_environment();

// Opens the window module (the variable's file, else beside the program, else the
// installed modules folder) and its toolkit; on failure an empty toolkit.
LoadedToolkit load_window_toolkit(const std::filesystem::path& program_dir);

// The window size for this screen by the size rule, with the console line that says it.
std::pair<int, int> main_window_size();

// The tray with its menu on the API and on the recorder's pause, its tooltip following
// the recorder's indicator; started at construction, stopped by quit_app through the API
// or by stop(), after which no engine thread reaches it.
class DesktopTrayRun {
 public:
  explicit DesktopTrayRun(Program& program);
  ~DesktopTrayRun();
  DesktopTrayRun(const DesktopTrayRun&) = delete;
  DesktopTrayRun& operator=(const DesktopTrayRun&) = delete;
  void stop();

 private:
  // Captures and pauses come from engine threads that may outlive the tray: they reach
  // it through this relay, cut before the tray goes.
  struct Relay {
    std::mutex mu;
    DesktopTray* tray = nullptr;
  };
  Program& program_;
  std::unique_ptr<DesktopTray> tray_;
  std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
};

// Steps from sizing the window to the end of its loop.
void run_main_window(Program& program, WindowToolkit& toolkit, const FrontendLocation& frontend);

}  // namespace qa
