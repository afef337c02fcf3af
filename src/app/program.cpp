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

}  // namespace

Program::Program(Foundation foundation, ProgramOptions options)
    : foundation_(std::move(foundation)) {
  RecorderHooks hooks;
  if (options.echo_status) hooks.echo_status = console_line;
  if (options.listen_for_return_key) {
    hooks.make_return_key_listener = [](std::function<void()> on_return, StatusSink on_status,
                                        const Event& stop_event) {
      return std::make_unique<ReturnKeyActivity>(std::move(on_return), std::move(on_status),
                                                 stop_event);
    };
  }
  engine_ = std::make_unique<EngineAssembly>(foundation_, host_screen_backend(), std::move(hooks),
                                             std::cout);
  try {
    engine_->settings().ensure_log_dir();
  } catch (const std::exception& e) {
    console_line(std::string("创建日志目录失败：") + e.what());
  }
  startup_ = std::make_unique<PlatformStartup>(
      host_startup_context(foundation_.env, foundation_.paths), host_registry());
  // An entry that still matches this program is written again (on Windows this also
  // drops the machine-wide leftover); one that no longer matches is left alone.
  try {
    if (startup_->platform_startup_is_supported() && startup_->platform_startup_is_enabled()) {
      startup_->set_platform_startup(true);
    }
  } catch (...) {
    // Refreshing start at login is best effort.
  }
  updates_ = std::make_unique<UpdateManager>(
      UpdatePaths{foundation_.paths.UPDATE_STATE_FILE, foundation_.paths.UPDATE_DOWNLOAD_DIR},
      host_launcher());
  options.api.home = foundation_.env.home;
  api_ = std::make_unique<DesktopWebApi>(engine_->recorder(), *foundation_.cloud_api, *updates_,
                                         *startup_, host_launcher(), std::move(options.api));
}

}  // namespace qa
