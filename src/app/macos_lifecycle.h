#pragma once
// macOS: the Dock behaviour of the main window. A click on the Dock icon brings the
// hidden window back; Cmd+Q and Quit in the Dock menu quit for real.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "api/desktop_api/desktop_web_api.h"
#include "backend/platform/mac_application.h"
#include "backend/platform/window.h"
#include "core/owned_threads.h"

namespace qa {

struct MacLifecycleTiming {
  // The toolkit installs its delegate when its loop starts.
  int delegate_attempts = 50;
  std::chrono::milliseconds delegate_wait{100};
};

struct MacLifecycleTarget {
  Window* window = nullptr;
  DesktopWebApi* api = nullptr;
  // Stops the tray front, if there is one.
  std::function<void()> stop_tray;
  std::function<void(const std::string&)> console;
};

// Installs the behaviour from a thread of `threads` (join them before the target goes
// away). app null: prints why and starts nothing.
void configure_macos_lifecycle(OwnedThreads& threads, MacApplication* app,
                               const std::string& bridge_error, MacLifecycleTarget target,
                               MacLifecycleTiming timing = {});

}  // namespace qa
