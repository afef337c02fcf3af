#include "app/window_mode.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

#include "api/desktop_api/method_table.h"
#include "app/bridge_shim.h"
#include "app/console.h"
#include "app/macos_lifecycle.h"
#include "app/site_files.h"
#include "controllers/web_recorder/recording_pause.h"
#include "core/crypto.h"
#include "core/owned_threads.h"
#include "core/text.h"
#include "core/worker_pool.h"
#include "frontend/system_tray/desktop_tray.h"
#include "version.h"

namespace qa {

namespace fs = std::filesystem;

namespace {

constexpr int BRIDGE_THREADS = 8;

// The front end's own scheme serves webui/dist and nothing else.
SitePage serve_front_end(const std::optional<SiteRoot>& root, const std::string& path) {
  if (root) {
    if (std::optional<SiteContent> page = load_site_file(*root, path)) {
      return {200, std::move(page->file.mime_type), std::move(page->body)};
    }
  }
  return {404, "text/plain; charset=utf-8", "未找到：" + path};
}

fs::path window_module_file(const fs::path& program_dir) {
  const char* chosen = std::getenv(WINDOW_MODULE_VARIABLE);
  if (chosen != nullptr && !trim(chosen).empty()) return fs::path(chosen);
  return find_program_module(program_dir, WINDOW_MODULE_NAME);
}

#ifndef _WIN32
// The device WebKit hands its web process for buffers: the first render node, else a
// file that is none. Named here, so that WebKit does not open a GL display in this
// process only to ask which it is.
std::string render_device_file() {
  std::error_code ec;
  for (fs::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return it->path().string();
  }
  return "/dev/null";
}
#endif

}  // namespace

void prepare_window_environment() {
#ifndef _WIN32
  if (HOST_PLATFORM != PlatformKind::other) return;
  // The page is drawn without the GPU (the view's settings say so) and GTK 3 draws with
  // cairo. Left to themselves, GTK opens GLX at start and WebKit an EGL display to pick
  // its buffers and its render node: each loads the GL driver, which on a machine
  // without a GPU is Mesa's software one with LLVM, about 50 MB resident for nothing.
  // The web process keeps its own GL display, which it needs.
  setenv("GDK_GL", "disable", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", render_device_file().c_str(), 0);
#endif
}

LoadedToolkit load_window_toolkit(const fs::path& program_dir) {
  LoadedToolkit loaded{LoadableModule(window_module_file(program_dir)), nullptr, {}};
  auto* factory = loaded.module.is_open()
                      ? loaded.module.function<WindowToolkitFactory>(WINDOW_MODULE_FACTORY)
                      : nullptr;
  if (factory == nullptr) {
    loaded.failure = {
        "WebView 窗口组件未安装，无法启动桌面 WebView：" + loaded.module.error(),
        HOST_PLATFORM == PlatformKind::other
            ? "请安装 WebKitGTK 4.1 与 GTK 3（Debian/Ubuntu：sudo apt install "
              "libwebkit2gtk-4.1-0 libgtk-3-0），或安装 Chromium 后以 --app-window 打开窗口，"
              "或使用 --headless 在无窗口模式下运行"
            : "此平台的窗口组件尚未随程序提供，请使用 --browser 在浏览器中打开界面，"
              "或使用 --headless 在无窗口模式下运行"};
    return loaded;
  }
  std::string error;
  loaded.toolkit.reset(factory(WINDOW_MODULE_ABI, &error));
  if (!loaded.toolkit) {
    loaded.failure = {"WebView 窗口组件无法启动，无法启动桌面 WebView：" + error,
                      "请在图形桌面会话中运行，或使用 --headless 在无窗口模式下运行"};
  }
  return loaded;
}

std::pair<int, int> main_window_size() {
  auto [screen_width, screen_height] =
      get_primary_screen_size(HOST_PLATFORM, host_display_metrics());
  int width = DEFAULT_WINDOW_WIDTH;
  int height = DEFAULT_WINDOW_HEIGHT;
  if (screen_width > 0 && screen_height > 0) {
    std::tie(width, height) =
        calculate_window_size(static_cast<int>(screen_width), static_cast<int>(screen_height));
    console_line("检测到屏幕分辨率 " + std::to_string(screen_width) + "x" +
                 std::to_string(screen_height) + "，设置窗口大小为 " + std::to_string(width) + "x" +
                 std::to_string(height));
  } else {
    console_line("无法检测屏幕分辨率，使用默认窗口大小 " + std::to_string(width) + "x" +
                 std::to_string(height));
  }
  return {width, height};
}

DesktopTrayRun::DesktopTrayRun(Program& program) : program_(program) {
  DesktopWebApi& api = program.api();
  WebRecorderApp& recorder = program.recorder();
  DesktopTrayPlatform tray_platform;
  tray_platform.assets_dir = program.foundation().paths.BASE_DIR / "assets";
  tray_platform.load_toolkit = [dir = program.foundation().env.executable.parent_path()] {
    return load_host_tray_toolkit(dir);
  };
  tray_ = std::make_unique<DesktopTray>(
      DesktopTrayPorts{
          [&api] { api.show_window(); }, [&api] { api.quit_app(); },
          [&recorder](const std::string& line) { recorder._queue_status(line); },
          [&recorder](const std::string& length) {
            if (auto request = parse_pause_request(length)) recorder.pause_recording(*request);
          },
          [&recorder] { return recorder.pause_state().paused; },
          [&recorder] { return recording_indicator_line(recorder.recording_indicator()); }},
      std::move(tray_platform));
  api.set_tray([tray = tray_.get()] { tray->stop(); });
  tray_->start();
  relay_->tray = tray_.get();
  recorder.set_indicator_listener([relay = relay_] {
    std::lock_guard lock(relay->mu);
    if (relay->tray != nullptr) relay->tray->refresh();
  });
}

DesktopTrayRun::~DesktopTrayRun() { stop(); }

void DesktopTrayRun::stop() {
  {
    std::lock_guard lock(relay_->mu);
    if (relay_->tray == nullptr) return;
    relay_->tray = nullptr;
  }
  program_.recorder().set_indicator_listener({});
  tray_->stop();
}

void run_main_window(Program& program, WindowToolkit& toolkit, const FrontendLocation& frontend) {
  DesktopWebApi& api = program.api();
  const auto [width, height] = main_window_size();

  // Page calls may wait on the network for many seconds: never on the toolkit's thread.
  WorkerPool bridge_pool("bridge", BRIDGE_THREADS);
  MainWindowOptions options;
  options.title = APP_NAME;
  options.width = width;
  options.height = height;
  options.min_width = MIN_WINDOW_WIDTH;
  options.min_height = MIN_WINDOW_HEIGHT;
  options.bridge_token = hex_lower(random_bytes(32));
  if (!frontend.dev_server.empty()) {
    options.url = frontend.dev_server;
  } else {
    options.url = concat({WindowToolkit::APP_SCHEME, "://app/index.html"});
  }
  options.bridge_origin = url_origin(options.url);
  options.bridge_script = [token = options.bridge_token,
                           origin = options.bridge_origin](const std::vector<std::string>& names) {
    return bridge_script(BridgeTransport::window, names, token, origin);
  };
  options.serve = [root = open_site_root(frontend.dist_dir)](const std::string& path) {
    return serve_front_end(root, path);
  };
  options.run_call = [&bridge_pool](std::function<void()> call) {
    bridge_pool.submit(std::move(call));
  };
  options.open_external = [](const std::string& url) { host_launcher().open_detached(url); };

  std::unique_ptr<Window> window = toolkit.create_window(std::move(options));
  std::ostringstream exposure;
  ensure_api_methods_exposed(*window, api, exposure);
  for (const auto& line : split(exposure.str(), '\n')) {
    if (!line.empty()) console_line(line);
  }
  api.set_window(window.get());
  window->on_closing([&api] { return api.handle_window_closing(); });

  auto tray = std::make_unique<DesktopTrayRun>(program);

  OwnedThreads dock;
  if (HOST_PLATFORM == PlatformKind::macos) {
    std::string bridge_error;
    MacApplication* app = host_mac_application(&bridge_error);
    configure_macos_lifecycle(dock, app, bridge_error,
                              {window.get(), &api, [&tray] { tray->stop(); }, console_line});
  }

  console_line(concat({APP_NAME, " WebView 桌面窗口已启动，前端入口：", frontend.url}));
  console_line(describe_desktop_api_methods());

  toolkit.run();

  tray->stop();
  api.set_tray(nullptr);
  dock.join_all();
  api.set_window(nullptr);
  bridge_pool.shutdown();
  bridge_pool.join();
  window.reset();
}

}  // namespace qa
