#include "app/browser_mode.h"

#include <httplib.h>
#if !defined(_WIN32)
#include <sys/socket.h>
#endif

#include <atomic>
#include <charconv>
#include <iostream>
#include <thread>

#include "api/desktop_api/desktop_web_api.h"
#include "app/bridge_shim.h"
#include "app/console.h"
#include "backend/platform/launcher.h"
#include "core/crypto.h"
#include "core/owned_threads.h"
#include "core/text.h"

namespace qa {
namespace {

constexpr std::string_view kCallPrefix = "/api/call/";
constexpr std::string_view kLoopback = "127.0.0.1";
// Short, so that quitting does not wait long for idle browser connections.
constexpr time_t kKeepAliveSeconds = 2;

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string cookie_value(const std::string& header, std::string_view name) {
  for (const std::string& part : split(header, ';')) {
    const std::string pair = trim(part);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
  }
  return "";
}

bool is_operation_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

// The bridge script goes right after <head ...>, so it runs before any script of the
// page; a page without a head gets it first thing.
std::string with_bridge(const std::string& html, const std::string& script) {
  const std::string tag = "<script>" + script + "</script>";
  const std::string lower = ascii_lower(html);
  std::size_t at = lower.find("<head");
  while (at != std::string::npos) {
    const char next = at + 5 < lower.size() ? lower[at + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') break;
    at = lower.find("<head", at + 5);
  }
  if (at == std::string::npos) return tag + html;
  const std::size_t end = html.find('>', at);
  if (end == std::string::npos) return tag + html;
  return html.substr(0, end + 1) + tag + html.substr(end + 1);
}

void refuse(httplib::Response& res, int status, std::string_view error) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content(bridge_answer_json(BridgeAnswer{false, nullptr, std::string(error)}),
                  "application/json");
}

}  // namespace

void BrowserWindow::destroy() {
  std::call_once(destroyed_, [this] {
    if (on_destroy_) on_destroy_();
  });
}

std::string new_browser_token() { return hex_lower(random_bytes(32)); }

struct BrowserServer::Impl {
  Impl(SiteRoot site_root, const ApiDispatcher& api, std::string secret)
      : site(std::move(site_root)),
        dispatcher(api),
        token(std::move(secret)),
        bridge(bridge_script(BridgeTransport::browser, api.names(), "")) {}

  // host:port as this server is reached on loopback.
  bool is_own_host(std::string_view host) const {
    const std::string port_text = std::to_string(port);
    return host == concat({kLoopback, ":", port_text}) || host == concat({"localhost:", port_text});
  }

  bool allowed_host(const httplib::Request& req) const {
    return is_own_host(req.get_header_value("Host"));
  }

  bool allowed_origin(const httplib::Request& req) const {
    if (!req.has_header("Origin")) return true;
    const std::string origin = req.get_header_value("Origin");
    return origin.starts_with("http://") && is_own_host(std::string_view(origin).substr(7));
  }

  httplib::Server::HandlerResponse check(const httplib::Request& req, httplib::Response& res) {
    if (!allowed_host(req) || !allowed_origin(req)) {
      refuse(res, 403, "拒绝访问");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool cookie_ok =
        same_secret(cookie_value(req.get_header_value("Cookie"), kBrowserTokenCookie), token);
    const bool query_ok = same_secret(req.get_param_value("token"), token);
    if (!cookie_ok && !query_ok) {
      refuse(res, 403, "拒绝访问：缺少或错误的令牌");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (query_ok && (req.method == "GET" || req.method == "HEAD")) {
      // The token leaves the address bar and lives on in the cookie only.
      res.set_header("Set-Cookie", std::string(kBrowserTokenCookie) + "=" + token +
                                       "; Path=/; HttpOnly; SameSite=Strict");
      res.set_header("Cache-Control", "no-store");
      res.set_redirect("/", 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void serve_file(const httplib::Request& req, httplib::Response& res) const {
    const std::string_view target = req.target;
    std::optional<SiteContent> page = load_site_file(site, target);
    if (!page) {
      res.status = 404;
      res.set_content("404 未找到", "text/plain; charset=utf-8");
      return;
    }
    if (page->file.path == site.dir / "index.html") {
      page->body = with_bridge(page->body, bridge);
      res.set_header("Cache-Control", "no-store");
    }
    res.set_content(std::move(page->body), page->file.mime_type.c_str());
  }

  void serve_call(const httplib::Request& req, httplib::Response& res) const {
    std::string_view target = req.target;
    target = target.substr(0, target.find('?'));
    const std::string_view op = target.substr(kCallPrefix.size());
    BridgeAnswer answer;
    if (!is_operation_name(op)) {
      answer.error = "未知的 API 方法：" + std::string(op);
    } else if (req.body.empty()) {
      answer = dispatcher.call(op, nullptr);
    } else if (const std::optional<Json> args = parse_json(req.body)) {
      answer = dispatcher.call(op, *args);
    } else {
      answer.error = "请求内容不是有效的 JSON";
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(bridge_answer_json(answer), "application/json");
  }

  SiteRoot site;
  const ApiDispatcher& dispatcher;
  const std::string token;
  const std::string bridge;
  httplib::Server server;
  std::uint16_t port = 0;
  socket_t socket = INVALID_SOCKET;  // the listening one
  OwnedThreads thread;               // the listening loop, between start and stop
  std::atomic<bool> listen_ended{false};
};

BrowserServer::BrowserServer(SiteRoot site, const ApiDispatcher& dispatcher, std::string token,
                             BrowserServerLimits limits)
    : impl_(std::make_unique<Impl>(std::move(site), dispatcher, std::move(token))) {
  Impl& s = *impl_;
  httplib::Server& server = s.server;
  const std::size_t threads = limits.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // The library's default adds SO_REUSEPORT, which would let a second copy listen on
  // the same port unnoticed.
  server.set_socket_options([&s](socket_t sock) {
#if defined(_WIN32)
    // There SO_REUSEADDR would even let another socket take over a port in use.
    BOOL yes = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof(yes));
#else
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
    s.socket = sock;
  });
  server.set_payload_max_length(limits.max_body);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  server.set_pre_routing_handler(
      [&s](const httplib::Request& req, httplib::Response& res) { return s.check(req, res); });
  server.Post(R"(/api/call/.*)", [&s](const httplib::Request& req, httplib::Response& res) {
    s.serve_call(req, res);
  });
  server.Get(R"(/.*)",
             [&s](const httplib::Request& req, httplib::Response& res) { s.serve_file(req, res); });
}

BrowserServer::~BrowserServer() { stop(); }

bool BrowserServer::bind(std::uint16_t port) {
  Impl& s = *impl_;
  if (port == 0) {
    const int bound = s.server.bind_to_any_port(std::string(kLoopback));
    if (bound <= 0) return false;
    s.port = static_cast<std::uint16_t>(bound);
  } else {
    if (!s.server.bind_to_port(std::string(kLoopback), port)) return false;
    s.port = port;
  }
  // The library listens with a backlog of 5: a burst of calls or of a page's files
  // would see connections dropped. Listening again only raises the backlog.
  if (s.socket != INVALID_SOCKET) ::listen(s.socket, SOMAXCONN);
  return true;
}

std::uint16_t BrowserServer::port() const { return impl_->port; }

std::string BrowserServer::address() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(impl_->port) +
         "/?token=" + impl_->token;
}

std::string BrowserServer::new_launch_address() const { return address(); }

void BrowserServer::start() {
  Impl& s = *impl_;
  s.thread.start("browser-server", [&s] {
    try {
      s.server.listen_after_bind();
    } catch (...) {
      // Ended all the same: the wait below must not spin for a loop that never runs.
    }
    s.listen_ended.store(true);
  });
  // The library's stop does nothing before its loop runs; wait for that.
  while (!s.server.is_running() && !s.listen_ended.load()) std::this_thread::yield();
}

void BrowserServer::stop() {
  Impl& s = *impl_;
  if (s.thread.size() == 0) return;
  s.server.stop();
  s.thread.join_all();
}

int run_browser_mode(DesktopWebApi& api, const std::filesystem::path& program_dir,
                     const BrowserModeOptions& options, Event& stop) {
  const std::optional<SiteRoot> site = open_site_root(frontend_dist_dir(program_dir));
  if (!site) {
    print_frontend_missing(std::cerr);
    return 1;
  }
  // quit_app ends the wait below the way a stop signal does.
  BrowserWindow tab([&stop] { stop.set(); });
  api.set_window(&tab);

  BrowserServer server(*site, api.dispatcher(), new_browser_token());
  if (!server.bind(options.port)) {
    console_error_line("浏览器模式无法启动：端口 " + std::to_string(options.port) +
                       " 已被占用。请关闭占用该端口的程序，或用 --port 指定其他端口。");
    api.set_window(nullptr);
    return 1;
  }
  server.start();
  std::unique_ptr<Window> window;
  if (options.make_window) {
    window = options.make_window([&server] { return server.new_launch_address(); },
                                 [&stop] { stop.set(); });
    api.set_window(window.get());
    // The window's address is its own: the log learns only where the server listens.
    console_line("浏览器模式已启动：http://127.0.0.1:" + std::to_string(server.port()) + "/");
    window->show();
  } else {
    const std::string address = server.address();
    console_line("浏览器模式已启动：" + address);
    if (options.open_browser) {
      try {
        host_launcher().open_detached(address);
      } catch (const std::exception& e) {
        console_line(std::string("无法打开默认浏览器：") + e.what() + "，请手动打开上面的地址");
      }
    }
  }
  stop.wait();
  if (options.on_ending) options.on_ending();
  api.set_window(nullptr);
  // The browser goes before the server, so its last requests are answered.
  window.reset();
  // Answers in flight, quit_app's among them, are sent before this returns.
  server.stop();
  return 0;
}

}  // namespace qa
