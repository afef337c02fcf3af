// quindle_assistant: start-up and shutdown. Until the desktop window is there, and
// later with --headless on machines without a desktop session, the engine runs on
// its own and its status lines go to standard output.

#include <signal.h>

#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "app/browser_mode.h"
#include "backend/platform/platform_kind.h"
#include "backend/platform/registry.h"
#include "backend/platform/screen.h"
#include "backend/platform/startup_at_login.h"
#include "backend/runtime/foundation.h"
#include "backend/runtime/startup_context.h"
#include "backend/runtime/stderr_filter.h"
#include "controllers/web_recorder/engine_assembly.h"
#include "frontend/system_tray/global_return_key_listener.h"
#include "version.h"

namespace {

std::mutex console_mu;

// One line, flushed at once; lines from several threads never mix.
void console_line(const std::string& line) {
  std::lock_guard lock(console_mu);
  std::cout << line << std::endl;
}

// The Return-key listener lives above the engine; the engine gets it through its hook.
class ReturnKeyActivity final : public qa::BackgroundActivity {
 public:
  ReturnKeyActivity(std::function<void()> on_return, qa::StatusFn on_status,
                    const qa::Event& stop_event)
      : listener_(std::move(on_return), std::move(on_status), stop_event) {}
  void start() override { listener_.start(); }

 private:
  qa::GlobalReturnKeyListener listener_;
};

int usage() {
  std::cerr << "用法: quindle_assistant [--headless | --browser [--port N] [--no-open]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Browser mode: the front end in the default browser, served on loopback.
  const qa::BrowserModeArgs browser = qa::parse_browser_mode_args({argv + 1, argv + argc});
  if (browser.requested && !browser.valid) return usage();
  for (int i = 1; i < argc && !browser.requested; ++i) {
    if (std::strcmp(argv[i], "--headless") != 0) return usage();
  }
  // Every thread inherits this mask, so the stop signals reach only the sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  qa::Foundation foundation;
  try {
    foundation = qa::start_foundation();
  } catch (const std::exception& e) {
    std::cerr << "启动失败：" << e.what() << std::endl;
    return 1;
  }
  qa::install_macos_stderr_noise_filter();
  if (qa::HOST_PLATFORM == qa::PlatformKind::macos) {
    console_line(
        "当前运行在 macOS：多屏截图使用系统 screencapture，首次运行请确认已授予屏幕录制权限。");
  } else if (qa::HOST_PLATFORM == qa::PlatformKind::other) {
    console_line("当前平台未做完整托盘/多屏适配： " + qa::host_system_name());
  }

  qa::RecorderHooks hooks;
  hooks.echo_status = console_line;
  hooks.make_return_key_listener = [](std::function<void()> on_return, qa::StatusFn on_status,
                                      const qa::Event& stop_event) {
    return std::make_unique<ReturnKeyActivity>(std::move(on_return), std::move(on_status),
                                               stop_event);
  };
  qa::EngineAssembly engine(foundation, qa::host_screen_backend(), std::move(hooks), std::cout);
  try {
    engine.settings().ensure_log_dir();
  } catch (const std::exception& e) {
    console_line(std::string("创建日志目录失败：") + e.what());
  }
  // An entry that still matches this program is written again (on Windows this also
  // drops the machine-wide leftover); one that no longer matches is left alone.
  try {
    const qa::PlatformStartup startup(qa::host_startup_context(foundation.env, foundation.paths),
                                      qa::host_registry());
    if (startup.platform_startup_is_supported() && startup.platform_startup_is_enabled()) {
      startup.set_platform_startup(true);
    }
  } catch (...) {
    // Refreshing start at login is best effort.
  }
  engine.recorder().start_background();
  // Browser mode: serves until quit_app or a stop signal.
  if (browser.requested) {
    const int status =
        qa::run_browser_mode(foundation, engine, browser.options, stop_signals, console_line);
    engine.recorder().shutdown();
    return status;
  }
  console_line(std::string(qa::APP_NAME) + " " + qa::APP_VERSION +
               " 已在后台运行（无窗口模式），按 Ctrl+C 停止");

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  console_line("\n正在停止服务...");
  engine.recorder().shutdown();
  return 0;  // the engine is torn down here; running analyses finish first
}
