#include "app/startup.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/browser_mode.h"
#include "app/cli.h"
#include "app/console.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "app/site_files.h"
#include "app/window_layout.h"
#include "app/window_mode.h"
#include "backend/platform/display_metrics.h"
#include "backend/platform/platform_kind.h"
#include "backend/runtime/foundation.h"
#include "backend/runtime/stderr_filter.h"
#include "backend/runtime/stop_signals.h"
#include "core/environment.h"
#include "core/event.h"
#include "core/text.h"
#include "core/worker_pool.h"
#include "version.h"

namespace qa {

namespace {

// Ctrl+C and SIGTERM, waited for on a thread of their own: the first stops the program
// the normal way, a second one during the shutdown ends it at once.
class SignalThread {
 public:
  SignalThread() = default;
  ~SignalThread() {
    end_watch();
    if (thread_.joinable()) {
      // Wakes the waiting thread with a signal of our own.
      stopping_.store(true);
      StopSignals::wake(thread_);
      thread_.join();
    }
  }
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

  // on_stop runs on the signal thread for the first signal; unfinished_work says what a
  // second one would give up.
  void listen(std::function<void()> on_stop, std::function<std::string()> unfinished_work) {
    start([this, on_stop = std::move(on_stop), unfinished_work = std::move(unfinished_work)](int) {
      signals_.watch_for_second({unfinished_work, console_line, {}});
      on_stop();
    });
  }
  // The first signal ends the process at once (128 + its number), after the line.
  void end_at_first(std::string line) {
    start([line = std::move(line)](int signal) {
      std::cout.flush();
      console_line(line);
      std::_Exit(128 + signal);
    });
  }
  const std::atomic<bool>& interrupted() const { return interrupted_; }
  // Before what unfinished_work reads goes away.
  void end_watch() { signals_.end_watch(); }

 private:
  void start(std::function<void(int signal)> on_first) {
    thread_ = std::thread([this, on_first = std::move(on_first)] {
      set_current_thread_name("signals");
      const int signal = signals_.wait_first();
      if (stopping_.load()) return;
      interrupted_.store(true);
      on_first(signal);
    });
  }

  StopSignals signals_;  // first member: blocks the signals before any thread starts
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> interrupted_{false};
};

void print_platform_notice() {
  if (HOST_PLATFORM == PlatformKind::macos) {
    console_line(
        "当前运行在 macOS：多屏截图使用系统 screencapture，首次运行请确认已授予屏幕录制权限。");
  } else if (HOST_PLATFORM == PlatformKind::other) {
    console_line("当前平台未做完整托盘/多屏适配： " + host_system_name());
  }
}

std::function<std::string()> unfinished_work(Program& program) {
  return [&program] { return program.recorder().unfinished_work(); };
}

// The orderly end: running jobs finish within their deadlines.
void shut_down(Program& program, SignalThread& signals) {
  program.recorder().shutdown();
  program.recorder().wait_for_running_jobs();
  signals.end_watch();
}

int run_headless(Program& program, SignalThread& signals) {
  Event stop;
  signals.listen([&stop] { stop.set(); }, unfinished_work(program));
  program.recorder().start_background();
  console_line(concat({APP_NAME, " ", APP_VERSION, " 已在后台运行（无窗口模式），按 Ctrl+C 停止"}));
  stop.wait();
  console_line("\n正在停止服务...");
  shut_down(program, signals);
  return 0;
}

int run_browser(Program& program, SignalThread& signals, const BrowserModeOptions& options) {
  Event stop;
  signals.listen([&stop] { stop.set(); }, unfinished_work(program));
  program.recorder().start_background();
  const int status =
      run_browser_mode(program.api(), program.foundation().paths.BASE_DIR, options, stop);
  if (signals.interrupted().load()) console_line("\n正在停止服务...");
  shut_down(program, signals);
  return status;
}

int run_windowed(Program& program, WindowToolkit& toolkit, SignalThread& signals) {
  signals.listen([&toolkit] { toolkit.quit(); }, unfinished_work(program));
  program.recorder().start_background();
  const std::optional<FrontendLocation> frontend = resolve_webview_frontend_url(
      environment_text(DEV_SERVER_VARIABLE), program.foundation().paths.BASE_DIR);
  if (!frontend) {
    print_frontend_missing(std::cerr);
    shut_down(program, signals);
    return 1;
  }
  run_main_window(program, toolkit, *frontend);
  if (signals.interrupted().load()) console_line("\n正在停止服务...");
  shut_down(program, signals);
  return 0;
}

int run_account(Foundation foundation, const std::vector<std::string>& args,
                SignalThread& signals) {
  ProgramOptions options;
  options.listen_for_return_key = false;
  options.echo_status = false;
  Program program(std::move(foundation), std::move(options));
  // A cloud that does not answer would hold the command to its time-out. Nothing is left
  // half done by ending it: the files it writes are replaced whole.
  signals.end_at_first("\n已中断，账户命令未完成");
  const int status = run_account_command(args, program.api(), std::cout);
  // A login starts the settings fetch; it ends with the engine.
  program.recorder().shutdown();
  return status;
}

}  // namespace

int run_main(int argc, char** argv) {
  prepare_console();
  const CliParse parsed = parse_command_line({argv + 1, argv + argc});
  if (std::optional<int> status =
          run_text_command(parsed, compute_paths(host_run_environment()), std::cout, std::cerr)) {
    return *status;
  }
  const CliOptions& cli = *parsed.options;
  const CliMode mode = cli.mode;
  SignalThread signals;

  Foundation foundation;
  try {
    foundation = start_foundation();
  } catch (const std::exception& e) {
    console_error_line(std::string("启动失败：") + e.what());
    return 1;
  }
  for (const std::string& problem : foundation.problems) console_line(problem);
  if (mode == CliMode::account) {
    return run_account(std::move(foundation), cli.account_args, signals);
  }
  FolderInstance instance;
  if (HOST_PLATFORM == PlatformKind::windows && foundation.env.packaged) {
    if (InstanceMutexApi* api = host_instance_mutex_api(); api && !ensure_single_instance(*api)) {
      return 0;
    }
  } else if (HOST_PLATFORM == PlatformKind::other) {
    instance = claim_data_folder(foundation.paths.DATA_DIR);
    if (instance.leave) return 0;
  }
  install_macos_stderr_noise_filter();
  print_platform_notice();

  LoadedToolkit window;
  if (mode == CliMode::window) {
    window = load_window_toolkit(foundation.env.executable.parent_path());
    if (!window.toolkit) return 1;
  }
  // The window's start asks for the screen size, which makes the process DPI-aware; a run
  // without a window needs that too, before the first capture, for physical pixels.
  if (mode != CliMode::window) make_process_dpi_aware(HOST_PLATFORM, host_display_metrics());
  Program program(std::move(foundation));
  // Declared after the program, so it stops answering later copies before the API
  // they reach goes away.
  const std::unique_ptr<InstanceLock> lock = std::move(instance.lock);
  if (mode != CliMode::window) {
    if (lock) lock->serve([] { return false; });
    if (mode == CliMode::browser) {
      BrowserModeOptions browser;
      browser.port = cli.port.value_or(kBrowserModeDefaultPort);
      browser.open_browser = cli.open_browser;
      return run_browser(program, signals, browser);
    }
    return run_headless(program, signals);
  }
  if (lock) {
    lock->serve([&program] {
      program.api().show_window();
      return true;
    });
  }
  return run_windowed(program, *window.toolkit, signals);
}

}  // namespace qa
