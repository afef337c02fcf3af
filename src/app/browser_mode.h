#pragma once
// Browser mode: the front end in the user's own browser, for machines without a web
// view, remote help and tests. One HTTP server on 127.0.0.1 serves the built front end
// with the bridge script inlined and takes the API calls over a WebSocket (/api/ws) or
// as POST /api/call/<operation>.
//
// The secret never leaves the page's own origin: an opened address carries a launch
// code that is good once and for a short time; loading the page with it spends it and
// hands that page a session secret of its own, which the page keeps in its session
// storage and sends in a request header (or as the WebSocket's first message). There
// is no cookie: cookies ignore ports and would reach every loopback server. The page's
// files hold no secret and need none. A Host other than the loopback address with our
// port (DNS rebinding) or a foreign Origin is refused, no CORS header is ever sent, and
// no other page may frame ours.

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/desktop_api/api_dispatcher.h"
#include "core/loopback_http.h"
#include "app/site_files.h"
#include "backend/platform/window.h"
#include "core/event.h"
#include "core/time.h"

namespace qa {

class DesktopWebApi;

inline constexpr std::uint16_t kBrowserModeDefaultPort = 17321;
// The request header that carries a page's session secret.
inline constexpr std::string_view kSessionHeader = "X-Qa-Session";
// How long an opened address may wait for its first load.
inline constexpr std::chrono::seconds kLaunchCodeLife{120};

struct BrowserModeOptions {
  std::uint16_t port = kBrowserModeDefaultPort;
  bool open_browser = true;
  // The main window over the server (the app window); empty for a tab of the user's
  // default browser. new_address gives a fresh address of the front end per window,
  // on_destroy ends the run.
  std::function<std::unique_ptr<Window>(std::function<std::string()> new_address,
                                        std::function<void()> on_destroy)>
      make_window;
  // Runs once the run is ending, before the window goes (the tray that could show it).
  std::function<void()> on_ending;
};

// The window as the API sees it in browser mode: the page lives in a browser tab that
// the program cannot show, hide or script, so those do nothing; destroying it (quit)
// ends the program through on_destroy, once.
class BrowserWindow final : public Window {
 public:
  explicit BrowserWindow(std::function<void()> on_destroy) : on_destroy_(std::move(on_destroy)) {}
  void show() override {}
  void hide() override {}
  void restore() override {}
  void destroy() override;
  void evaluate_js(const std::string&) override {}
  // The browser saves downloads itself.
  std::vector<std::string> save_file_dialog(const std::string&) override { return {}; }
  void expose(const std::string&, PageFunction) override {}
  void on_closing(ClosingHandler) override {}

 private:
  std::function<void()> on_destroy_;
  std::once_flag destroyed_;
};

// A PDF save sends base64 of a PDF: bodies and messages up to 64 MiB.
using BrowserServerLimits = LoopbackLimits;

// Operations that answer from local state and so run on workers that calls waiting on
// the cloud cannot take.
bool is_local_operation(std::string_view op);

class BrowserServer {
 public:
  // clock: when launch codes run out.
  BrowserServer(SiteRoot site, const ApiDispatcher& dispatcher, const Clock& clock,
                BrowserServerLimits limits = {});
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  // Binds 127.0.0.1:port, 0 for any free port; false when the port cannot be had
  // (also when another program listens on it).
  bool bind(std::uint16_t port);
  std::uint16_t port() const;
  // A fresh one-time address, http://127.0.0.1:PORT/?launch=CODE, for each window or
  // tab the program opens: the first load within kLaunchCodeLife spends it.
  std::string new_launch_address();

  // Serves on threads of its own until stop.
  void start();
  // Refuses new connections and returns when every request in flight was answered.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// 32 secure random bytes as hex.
std::string new_browser_token();

// Content-Security-Policy of the page whose one inline script has this text.
std::string page_security_policy(std::string_view inline_script, std::uint16_t port);

// The run after the engine has started: server, address line, default browser, then
// serving until quit_app or stop is set (by a stop signal). Returns the exit status; the
// caller shuts the engine down afterwards.
int run_browser_mode(DesktopWebApi& api, const std::filesystem::path& program_dir,
                     const BrowserModeOptions& options, Event& stop);

}  // namespace qa
