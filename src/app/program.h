#pragma once
// The program's parts for one run, built from the foundation in the order they are
// declared, each after what it uses: the recording engine, start at login, the update
// manager and the desktop web API over them; then the log folder is made and start at
// login refreshed. Every way of running the program (window, browser, headless, the
// account command) makes one.

#include <memory>

#include "api/desktop_api/desktop_web_api.h"
#include "backend/platform/startup_at_login.h"
#include "backend/runtime/foundation.h"
#include "controllers/web_recorder/engine_assembly.h"
#include "updater/update_manager.h"

namespace qa {

struct ProgramOptions {
  // Whether the Return-key listener is started with the engine (not for the account
  // command, which never starts the engine).
  bool listen_for_return_key = true;
  // Whether status lines are echoed on the console (not for the account command, which
  // prints only the API's messages).
  bool echo_status = true;
  DesktopApiOptions api;
};

class Program {
 public:
  explicit Program(Foundation foundation, ProgramOptions options = {});
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Foundation& foundation() { return foundation_; }
  WebRecorderApp& recorder() { return engine_.recorder(); }
  DesktopWebApi& api() { return api_; }

 private:
  Foundation foundation_;
  EngineAssembly engine_;
  PlatformStartup startup_;
  UpdateManager updates_;
  DesktopWebApi api_;
};

}  // namespace qa
