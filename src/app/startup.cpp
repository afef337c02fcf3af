#include "app/startup.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/app_window.h"
#include "app/browser_mode.h"
#include "app/cli.h"
#include "app/console.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "app/site_files.h"
#include "app/window_layout.h"
#include "app/window_mode.h"
#include "backend/platform/command_args.h"
#include "backend/platform/display_metrics.h"
#include "backend/platform/instance_mutex.h"
#include "backend/platform/launcher.h"
#include "backend/platform/platform_kind.h"
#include "backend/runtime/foundation.h"
#include "backend/runtime/stderr_filter.h"
#include "backend/runtime/stop_signals.h"
#include "core/environment.h"
#include "core/event.h"
#include "core/owned_threads.h"
#include "core/path_text.h"
#include "core/text.h"
#include "core/worker_pool.h"
#include "version.h"

namespace qa {

namespace {

constexpr const char* CONSOLE_LOG_FILE = "quindle_assistant.log";
constexpr std::uintmax_t CONSOLE_LOG_MAX_BYTES = std::uintmax_t{1} << 20;

// Ctrl+C and SIGTERM, waited for on a thread of their own: the first stops the program
// the normal way, a second one during the shutdown ends it at once.
class SignalThread {
 public:
  SignalThread() = default;
  ~SignalThread() {
    end_watch();
    if (thread_.size() > 0) {
      // Wakes the waiting thread with a signal of our own.
      stopping_.store(true);
      signals_.wake();
      thread_.join_all();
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
    thread_.start("signals", [this, on_first = std::move(on_first)] {
      const int signal = signals_.wait_first();
      if (stopping_.load()) return;
      interrupted_.store(true);
      on_first(signal);
    });
  }

  StopSignals signals_;  // first member: blocks the signals before any thread starts
  OwnedThreads thread_;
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

// The main window as a browser's app window over browser mode (or, without such a
// browser, a tab of the default one).
int run_app_window(Program& program, SignalThread& signals,
                   const std::optional<std::filesystem::path>& browser) {
  const auto [width, height] = main_window_size();
  auto status = [&program](const std::string& line) { program.recorder()._queue_status(line); };
  // The tray needs a loop of its own; Linux's lives on the web-view toolkit's.
  std::unique_ptr<DesktopTrayRun> tray;
  if (HOST_PLATFORM == PlatformKind::windows) tray = std::make_unique<DesktopTrayRun>(program);
  BrowserModeOptions options;
  options.port = 0;
  options.make_window = [&, width = width, height = height](
                            std::function<std::string()> new_address,
                            std::function<void()> on_destroy) -> std::unique_ptr<Window> {
    AppWindowPorts ports;
    ports.new_address = std::move(new_address);
    ports.open_default = [](const std::string& address) { host_launcher().open_detached(address); };
    if (InstanceMutexApi* windows = host_instance_mutex_api()) {
      ports.raise = [windows] { bring_window_to_front(*windows); };
    }
    ports.on_destroy = std::move(on_destroy);
    ports.status = status;
    if (!browser) status("未找到 Edge、Chrome 或 Chromium 浏览器，界面改在默认浏览器中打开");
    auto window = std::make_unique<AppWindow>(browser, make_app_window_profile(), width, height,
                                              std::move(ports));
    window->on_closing([&program, status] {
      const bool closes = program.api().handle_window_closing();
      // There the API queues no line: it defers a hide that a closed browser does not need.
      if (!closes && HOST_PLATFORM == PlatformKind::windows) {
        status("窗口已关闭，程序继续在托盘中运行，可从托盘图标重新打开");
      }
      return closes;
    });
    return window;
  };
  options.on_ending = [&tray] {
    if (tray) tray->stop();
  };
  const int code = run_browser(program, signals, options);
  program.api().set_tray(nullptr);
  return code;
}

// The foundation, with what it found wrong said on the console; nothing when it cannot
// start, which it says too.
std::optional<Foundation> start_foundation_and_say() {
  try {
    Foundation foundation = start_foundation();
    for (const std::string& problem : foundation.problems) console_line(problem);
    return foundation;
  } catch (const std::exception& e) {
    console_error_line(std::string("启动失败：") + e.what());
    return std::nullopt;
  }
}

int run_command(const CliOptions& cli, const ApiCall& call) {
  if (cli.mode == CliMode::pause) return run_pause_command(cli.pause_arg, call, std::cout);
  return run_account_command(cli.account_args, call, std::cout);
}

// An installed copy of a release without a channel to later copies holds its mutex but
// not the data folder: a change made here on its files would go unseen by it, or be
// written over, and yet be reported done. Reading the account is harmless.
bool refused_beside_running_copy(const CliOptions& cli) {
  InstanceMutexApi* windows = host_instance_mutex_api();
  if (windows == nullptr) return false;
  const bool changes = cli.mode == CliMode::pause || cli.account_args.front() != "status";
  if (!changes || !windows->mutex_exists(SINGLE_INSTANCE_MUTEX)) return false;
  console_line(concat({APP_NAME, " 正在运行：请在它的窗口或托盘菜单中更改账户或暂停记录"}));
  return true;
}

// account and pause: through the running copy when there is one, so that its session
// file is never rewritten underneath it; else on the files, holding the data folder
// meanwhile so that no copy starts halfway.
int run_cli_command(const CliOptions& cli, SignalThread& signals) {
  const Paths paths = compute_paths(host_run_environment());
  InstanceClaim claim = claim_instance(paths.DATA_DIR);
  if (!claim.held_elsewhere && refused_beside_running_copy(cli)) return 1;
  // A cloud or a copy that does not answer would hold the command to its time-out.
  // Nothing is left half done by ending it: the files it writes are replaced whole.
  signals.end_at_first("\n已中断，账户命令未完成");
  if (claim.held_elsewhere) {
    try {
      return run_command(cli, running_copy_call(paths.DATA_DIR));
    } catch (const CommandCopyGone& gone) {
      console_line(gone.what());
      if (!gone.quitting) return 1;
      claim = claim_instance_when_free(paths.DATA_DIR);
    } catch (const std::exception& e) {
      console_line(std::string("操作失败：") + e.what());
      return 1;
    }
  }
  const std::unique_ptr<InstanceLock> lock = std::move(claim.lock);
  // A start meanwhile waits for this command to end, as for a copy on its way out.
  if (lock) lock->serve({{}, [] { return true; }, {}});
  std::optional<Foundation> started = start_foundation_and_say();
  if (!started) return 1;
  Foundation foundation = std::move(*started);
  ProgramOptions options;
  options.listen_for_return_key = false;
  options.echo_status = false;
  Program program(std::move(foundation), std::move(options));
  int status = 1;
  try {
    status = run_command(cli, local_call(program.api()));
  } catch (const std::exception& e) {
    console_line(std::string("操作失败：") + e.what());
  }
  // A login starts the settings fetch; it ends with the engine.
  program.recorder().shutdown();
  return status;
}

}  // namespace

int run_main(int argc, char** argv) {
  const bool has_console = prepare_console();
  const CliParse parsed = parse_command_line(host_command_args(argc, argv));
  if (parsed.options && parsed.options->mode == CliMode::window) prepare_window_environment();
  const Paths paths = compute_paths(host_run_environment());
  // Started from the Start menu or at login: what it says goes to the data folder.
  if (!has_console) send_console_to_log(paths.DATA_DIR / CONSOLE_LOG_FILE, CONSOLE_LOG_MAX_BYTES);
  if (std::optional<int> status = run_text_command(parsed, paths, std::cout, std::cerr)) {
    return *status;
  }
  const CliOptions& cli = *parsed.options;
  const CliMode mode = cli.mode;
  SignalThread signals;
  if (mode == CliMode::account || mode == CliMode::pause) return run_cli_command(cli, signals);

  std::optional<Foundation> started = start_foundation_and_say();
  if (!started) return 1;
  Foundation foundation = std::move(*started);
  if (HOST_PLATFORM == PlatformKind::windows && foundation.env.packaged) {
    if (InstanceMutexApi* api = host_instance_mutex_api(); api && !ensure_single_instance(*api)) {
      return 0;
    }
  }
  FolderInstance instance;
  if (HOST_PLATFORM != PlatformKind::macos) {
    instance = claim_data_folder(foundation.paths.DATA_DIR);
    if (instance.leave) return 0;
  }
  const StderrNoiseFilter stderr_filter;
  print_platform_notice();

  LoadedToolkit window;
  bool app_window = mode == CliMode::window && cli.app_window;
  std::optional<std::filesystem::path> browser;
  if (mode == CliMode::window && !app_window) {
    window = load_window_toolkit(foundation.env.executable.parent_path());
    if (!window.toolkit) {
      browser = find_app_browser(app_browser_candidates(HOST_PLATFORM, environment_text));
      // Windows always has a browser to fall back on; a Linux without one says so.
      app_window = browser || HOST_PLATFORM == PlatformKind::windows;
      if (!app_window) {
        for (const std::string& line : window.failure) console_line(line);
        return 1;
      }
    }
  } else if (app_window) {
    browser = find_app_browser(app_browser_candidates(HOST_PLATFORM, environment_text));
  }
  // The window's start asks for the screen size, which makes the process DPI-aware; a run
  // without a window needs that too, before the first capture, for physical pixels.
  if (mode != CliMode::window) make_process_dpi_aware(HOST_PLATFORM, host_display_metrics());
  Program program(std::move(foundation));
  // Declared after the program, so it stops answering later copies before the API
  // they reach goes away.
  const std::unique_ptr<InstanceLock> lock = std::move(instance.lock);
  if (lock) {
    InstanceService service;
    service.quitting = [&program, &signals] {
      return signals.interrupted().load() || program.api().window_close_allowed() ||
             program.recorder().stop_event().is_set();
    };
    service.on_call = [&program](const std::string& request) {
      return answer_command(program.api(), request);
    };
    if (mode == CliMode::window) {
      service.on_show = [&program] {
        program.api().show_window();
        return true;
      };
    }
    lock->serve(std::move(service));
  }
  if (app_window) {
    if (browser) console_line("窗口使用浏览器应用窗口：" + path_utf8(*browser));
    return run_app_window(program, signals, browser);
  }
  if (mode != CliMode::window) {
    if (mode == CliMode::browser) {
      BrowserModeOptions options;
      options.port = cli.port.value_or(kBrowserModeDefaultPort);
      options.open_browser = cli.open_browser;
      return run_browser(program, signals, options);
    }
    return run_headless(program, signals);
  }
  return run_windowed(program, *window.toolkit, signals);
}

}  // namespace qa
