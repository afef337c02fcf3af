#pragma once
// The updates group: the version, the update flow (check, download, progress,
// install, skip) and the two pages opened in the user's web browser. A started
// installer quits the program through the window group after a short delay.

#include <string>

#include "api/desktop_api/api_dispatcher.h"
#include "api/desktop_api/api_options.h"
#include "api/desktop_api/delayed_calls.h"
#include "api/desktop_api/window_ops.h"
#include "backend/platform/launcher.h"
#include "backend/runtime/cloud_api.h"
#include "updater/update_manager.h"

namespace qa {

class UpdateOps {
 public:
  UpdateOps(CloudAPI& cloud, UpdateManager& updates, ProcessLauncher& launcher, WindowOps& window,
            const DesktopApiOptions& options, DelayedCalls& timers);
  void register_with(ApiDispatcher& dispatcher);

  Json check_update();
  Json download_update(const Json& payload);
  Json install_update();
  Json skip_update(const Json& payload);
  Json get_update_progress();

 private:
  Json open_in_browser(const std::string& url, const char* done_message);

  CloudAPI& cloud_;
  UpdateManager& updates_;
  ProcessLauncher& launcher_;
  WindowOps& window_;
  const DesktopApiOptions& options_;
  DelayedCalls& timers_;
};

}  // namespace qa
