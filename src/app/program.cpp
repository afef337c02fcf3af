#include "app/program.h"

#include <iostream>

#include "app/console.h"
#include "backend/platform/registry.h"
#include "backend/platform/screen.h"
#include "backend/runtime/startup_context.h"
#include "frontend/system_tray/global_return_key_listener.h"

namespace qa {

namespace {

// The Return-key listener lives above the engine; the engine gets it through its hook.
class ReturnKeyActivity final : public BackgroundActivity {
 public:
  ReturnKeyActivity(std::function<void()> on_return, StatusSink on_status, const Event& stop_event)
      : listener_(std::move(on_return), std::move(on_status), stop_event) {}
  void start() override { listener_.start(); }

 private:
  GlobalReturnKeyListener listener_;
};

// The engine's pieces from the layers above it.
RecorderHooks program_hooks(const ProgramOptions& options) {
  RecorderHooks hooks;
  if (options.echo_status) hooks.echo_status = console_line;
  if (options.listen_for_return_key) {
    hooks.make_return_key_listener = [](std::function<void()> on_return, StatusSink on_status,
                                        const Event& stop_event) {
      return std::make_unique<ReturnKeyActivity>(std::move(on_return), std::move(on_status),
                                                 stop_event);
    };
  }
  return hooks;
}

DesktopApiOptions api_options(ProgramOptions options, const RunEnvironment& env) {
  options.api.home = env.home;
  return std::move(options.api);
}

}  // namespace

Program::Program(Foundation foundation, ProgramOptions options)
    : foundation_(std::move(foundation)),
      engine_(foundation_, host_screen_backend(), program_hooks(options), std::cout),
      startup_(host_startup_context(foundation_.env, foundation_.paths), host_registry()),
      updates_({foundation_.paths.UPDATE_STATE_FILE, foundation_.paths.UPDATE_DOWNLOAD_DIR},
               host_launcher()),
      api_(engine_.recorder(), *foundation_.cloud_api, updates_, startup_, host_launcher(),
           api_options(std::move(options), foundation_.env)) {
  try {
    engine_.settings().ensure_log_dir();
  } catch (const std::exception& e) {
    console_line(std::string("创建日志目录失败：") + e.what());
  }
  // An entry that still matches this program is written again (on Windows this also
  // drops the machine-wide leftover); one that no longer matches is left alone.
  try {
    if (startup_.platform_startup_is_supported() && startup_.platform_startup_is_enabled()) {
      startup_.set_platform_startup(true);
    }
  } catch (...) {
    // Refreshing start at login is best effort.
  }
}

}  // namespace qa
