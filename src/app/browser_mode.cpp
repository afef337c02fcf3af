#include "app/browser_mode.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <map>

#include "api/desktop_api/desktop_web_api.h"
#include "app/bridge_shim.h"
#include "app/console.h"
#include "backend/platform/launcher.h"
#include "core/crypto.h"
#include "core/text.h"

namespace qa {
namespace {

constexpr std::string_view kCallPrefix = "/api/call/";
constexpr std::string_view kSocketPath = "/api/ws";
constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kSessionMeta = "qa-session";
// More would mean that something opens windows in a loop; the oldest go first.
constexpr std::size_t kMaxLaunchCodes = 16;
constexpr std::size_t kMaxSessions = 256;

constexpr std::string_view kLocalOperations[] = {
    "check_login_status",  "get_app_version",      "get_log_calendar", "get_log_day",
    "get_log_entry",       "get_autostart_status", "toggle_autostart", "get_config_status",
    "get_update_progress", "open_log_dir",         "show_window",      "open_logs_view",
};

bool is_operation_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

// The tags go right after <head ...>, so the bridge runs before any script of the page;
// a page without a head gets them first thing.
std::string with_head_start(const std::string& html, const std::string& tags) {
  const std::string lower = ascii_lower(html);
  std::size_t at = lower.find("<head");
  while (at != std::string::npos) {
    const char next = at + 5 < lower.size() ? lower[at + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') break;
    at = lower.find("<head", at + 5);
  }
  if (at == std::string::npos) return tags + html;
  const std::size_t end = html.find('>', at);
  if (end == std::string::npos) return tags + html;
  return html.substr(0, end + 1) + tags + html.substr(end + 1);
}

HttpAnswer json_answer(int status, std::string body) {
  HttpAnswer a;
  a.status = status;
  a.content_type = "application/json";
  a.headers.emplace_back("Cache-Control", "no-store");
  a.body = std::move(body);
  return a;
}

HttpAnswer refused(std::string_view error) {
  HttpAnswer a =
      json_answer(403, bridge_answer_json(BridgeAnswer{false, nullptr, std::string(error)}));
  a.close = true;
  return a;
}

Outcome now(HttpAnswer a) {
  Outcome o;
  o.answer = std::move(a);
  return o;
}

std::string query_value(const net::Request& req, std::string_view name) {
  for (const auto& [key, value] : req.query()) {
    if (key == name) return value;
  }
  return "";
}

bool accepts_encoding(const net::Request& req, std::string_view coding) {
  for (const std::string& part : split(req.header("Accept-Encoding"), ',')) {
    const std::string item = ascii_lower(trim(part.substr(0, part.find(';'))));
    if (item == coding) return true;
  }
  return false;
}

// Vite names what it builds into assets/ after the content's hash: such a file never
// changes under its name.
bool is_hashed_asset(std::string_view path) { return path.starts_with("/assets/"); }

}  // namespace

bool is_local_operation(std::string_view op) {
  return std::find(std::begin(kLocalOperations), std::end(kLocalOperations), op) !=
         std::end(kLocalOperations);
}

void BrowserWindow::destroy() {
  std::call_once(destroyed_, [this] {
    if (on_destroy_) on_destroy_();
  });
}

std::string new_browser_token() { return hex_lower(random_bytes(32)); }

std::string page_security_policy(std::string_view inline_script, std::uint16_t port) {
  const std::string p = std::to_string(port);
  return concat({"default-src 'self'; script-src 'self' 'sha256-",
                 base64_encode(sha256_digest(inline_script)),
                 "'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
                 "font-src 'self' data:; connect-src 'self' ws://127.0.0.1:",
                 p, " ws://localhost:", p,
                 "; object-src 'none'; base-uri 'none'; form-action 'self'; "
                 "frame-ancestors 'none'"});
}

struct BrowserServer::Impl {
  Impl(SiteRoot site_root, const ApiDispatcher& api, const Clock& time)
      : site(std::move(site_root)),
        dispatcher(api),
        clock(time),
        bridge(bridge_script(BridgeTransport::browser, api.names(), "")) {}

  // host:port as this server is reached on loopback.
  bool is_own_host(std::string_view host) const {
    const std::string port_text = std::to_string(port);
    return host == concat({kLoopback, ":", port_text}) || host == concat({"localhost:", port_text});
  }

  bool allowed_origin(const net::Request& req, bool required) const {
    const std::string origin = req.header("Origin");
    if (origin.empty()) return !required;
    return origin.starts_with("http://") && is_own_host(std::string_view(origin).substr(7));
  }

  // Every answer, the refusals too: nothing of ours may be framed, sniffed or referred.
  void secure(HttpAnswer& a) const {
    a.headers.emplace_back("Content-Security-Policy", policy);
    a.headers.emplace_back("X-Frame-Options", "DENY");
    a.headers.emplace_back("X-Content-Type-Options", "nosniff");
    a.headers.emplace_back("Referrer-Policy", "no-referrer");
    a.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
  }

  // --- secrets -----------------------------------------------------------------------

  std::string mint_launch_code() {
    std::string code = hex_lower(random_bytes(16));
    std::lock_guard lock(mu);
    if (launch_codes.size() >= kMaxLaunchCodes) launch_codes.pop_front();
    launch_codes.push_back({code, clock.now() + kLaunchCodeLife});
    return code;
  }

  // Spends the code; a session secret for the page it opens, nullopt when the code was
  // never given, already spent or too old.
  std::optional<std::string> spend_launch_code(std::string_view code) {
    std::lock_guard lock(mu);
    const TimePoint at = clock.now();
    for (auto it = launch_codes.begin(); it != launch_codes.end(); ++it) {
      if (!constant_time_equal(it->first, code)) continue;
      const bool fresh = at < it->second;
      launch_codes.erase(it);
      if (!fresh) return std::nullopt;
      std::string secret = new_browser_token();
      if (sessions.size() >= kMaxSessions) sessions.pop_front();
      sessions.push_back(secret);
      return secret;
    }
    return std::nullopt;
  }

  bool is_session(std::string_view secret) const {
    if (secret.empty()) return false;
    std::lock_guard lock(mu);
    bool found = false;
    for (const std::string& s : sessions) found = constant_time_equal(s, secret) || found;
    return found;
  }

  // --- requests ----------------------------------------------------------------------

  Outcome on_request(const net::Request& req) {
    Outcome o = route(req);
    if (o.answer) secure(*o.answer);
    if (o.work) {
      o.work = [this, work = std::move(o.work)] {
        HttpAnswer a = work();
        secure(a);
        return a;
      };
    }
    return o;
  }

  Outcome route(const net::Request& req) {
    if (!is_own_host(req.header("Host"))) return now(refused("拒绝访问"));
    const bool socket = req.path == kSocketPath;
    // A browser always names the page that opens a WebSocket, and a socket crosses
    // origins freely: without our own Origin there is none.
    if (!allowed_origin(req, socket)) return now(refused("拒绝访问"));
    if (req.method == "POST" && req.path.starts_with(kCallPrefix)) return call(req);
    if (req.method != "GET" && req.method != "HEAD") {
      HttpAnswer a =
          json_answer(405, bridge_answer_json(BridgeAnswer{false, nullptr, "不支持的请求"}));
      a.close = true;
      return now(std::move(a));
    }
    if (socket) {
      Outcome o;
      o.upgrade = true;
      return o;
    }
    return now(serve_file(req));
  }

  // Checked on every call, not once per connection: a connection is no page.
  Outcome call(const net::Request& req) {
    if (!is_session(req.header(kSessionHeader))) return now(refused("拒绝访问：缺少或错误的令牌"));
    Outcome o;
    o.trusted = true;
    const std::string op = req.path.substr(kCallPrefix.size());
    o.lane = is_local_operation(op) ? Lane::local : Lane::cloud;
    o.work = [this, op, body = req.body] { return json_answer(200, answer_call(op, body)); };
    return o;
  }

  std::string answer_call(std::string_view op, std::string_view body) const {
    BridgeAnswer answer;
    if (!is_operation_name(op)) {
      answer.error = "未知的 API 方法：" + std::string(op);
    } else if (body.empty()) {
      answer = dispatcher.call(op, nullptr);
    } else if (const std::optional<Json> args = parse_json(body)) {
      answer = dispatcher.call(op, *args);
    } else {
      answer.error = "请求内容不是有效的 JSON";
    }
    return bridge_answer_json(answer);
  }

  HttpAnswer serve_file(const net::Request& req) {
    std::optional<SiteContent> file = load_site_file(site, req.path);
    if (!file) {
      HttpAnswer a;
      a.status = 404;
      a.content_type = "text/plain; charset=utf-8";
      a.body = "404 未找到";
      return a;
    }
    if (file->file.path == site.dir / "index.html") return serve_page(req, std::move(file->body));
    HttpAnswer a;
    a.content_type = file->file.mime_type;
    a.headers.emplace_back("Cache-Control", is_hashed_asset(req.path)
                                                ? "public, max-age=31536000, immutable"
                                                : "no-cache");
    a.body = std::move(file->body);
    // Compressed once when the front end was built, never per request.
    for (const auto& [coding, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
      if (!accepts_encoding(req, coding)) continue;
      if (std::optional<SiteContent> packed = load_site_file(site, req.path + suffix)) {
        a.body = std::move(packed->body);
        a.headers.emplace_back("Content-Encoding", coding);
        break;
      }
    }
    a.headers.emplace_back("Vary", "Accept-Encoding");
    return a;
  }

  HttpAnswer serve_page(const net::Request& req, std::string html) {
    HttpAnswer a;
    a.headers.emplace_back("Cache-Control", "no-store");
    a.content_type = "text/html; charset=utf-8";
    std::string tags = concat({"<script>", bridge, "</script>"});
    // Only a page that is shown spends the code: a HEAD gets the page without a secret.
    const std::string code = req.method == "GET" ? query_value(req, "launch") : "";
    if (!code.empty()) {
      const std::optional<std::string> secret = spend_launch_code(code);
      if (!secret) {
        a.status = 403;
        a.body =
            "<!doctype html><html lang=\"zh-CN\"><meta charset=\"utf-8\">"
            "<meta name=\"color-scheme\" content=\"light dark\"><title>地址已失效</title>"
            "<style>body{font-family:system-ui,sans-serif;max-width:36em;margin:15vh auto;"
            "padding:0 1.5em;line-height:1.7}h1{font-size:1.4em}</style>"
            "<h1>此地址已失效</h1><p>它只能打开一次，并且只在程序给出后的短时间内有效。</p>"
            "<p>请通过托盘菜单的“显示窗口”或再次启动程序打开新的窗口。</p></html>";
        return a;
      }
      tags = concat({"<meta name=\"", kSessionMeta, "\" content=\"", *secret, "\">", tags});
    }
    a.body = with_head_start(html, tags);
    return a;
  }

  // --- WebSocket messages: {"session":...} first, then {"id":n,"op":...,"args":[...]} --

  Outcome on_message(std::string text, bool trusted) {
    const std::optional<Json> message = parse_json(text);
    Outcome o;
    if (!message || !message->is_object()) {
      o.close = true;
      return o;
    }
    if (!trusted) {
      const Json* session = find_member(*message, "session");
      if (session == nullptr || !session->is_string() ||
          !is_session(session->get_ref<const std::string&>())) {
        o.close = true;
        return o;
      }
      o.trusted = true;
      o.answer = HttpAnswer{};
      o.answer->body = R"({"ready":true})";
      return o;
    }
    const Json* id = find_member(*message, "id");
    const Json* op = find_member(*message, "op");
    if (id == nullptr || op == nullptr || !id->is_number_unsigned() || !op->is_string()) {
      o.close = true;
      return o;
    }
    const std::string name = op->get<std::string>();
    const Json* args_value = find_member(*message, "args");
    const std::string args = args_value != nullptr ? args_value->dump() : "";
    o.lane = is_local_operation(name) ? Lane::local : Lane::cloud;
    o.work = [this, name, args, n = id->get<std::uint64_t>()] {
      HttpAnswer a;
      // The call's number goes in front of the answer's own members.
      a.body = concat({"{\"id\":", std::to_string(n), ",", answer_call(name, args).substr(1)});
      return a;
    };
    return o;
  }

  SiteRoot site;
  const ApiDispatcher& dispatcher;
  const Clock& clock;
  const std::string bridge;
  std::string policy;  // set once the port is known
  std::uint16_t port = 0;
  mutable std::mutex mu;
  std::deque<std::pair<std::string, TimePoint>> launch_codes;
  std::deque<std::string> sessions;
  std::unique_ptr<LoopbackHttpServer> server;
};

BrowserServer::BrowserServer(SiteRoot site, const ApiDispatcher& dispatcher, const Clock& clock,
                             BrowserServerLimits limits)
    : impl_(std::make_unique<Impl>(std::move(site), dispatcher, clock)) {
  Impl& s = *impl_;
  LoopbackHttpServer::Handlers handlers;
  handlers.request = [&s](const net::Request& req, bool) { return s.on_request(req); };
  handlers.message = [&s](std::string text, bool trusted) {
    return s.on_message(std::move(text), trusted);
  };
  s.server = std::make_unique<LoopbackHttpServer>(std::move(handlers), limits);
}

BrowserServer::~BrowserServer() { stop(); }

bool BrowserServer::bind(std::uint16_t port) {
  Impl& s = *impl_;
  if (!s.server->bind(port)) return false;
  s.port = s.server->port();
  s.policy = page_security_policy(s.bridge, s.port);
  return true;
}

std::uint16_t BrowserServer::port() const { return impl_->port; }

std::string BrowserServer::new_launch_address() {
  return concat({"http://", kLoopback, ":", std::to_string(impl_->port),
                 "/?launch=", impl_->mint_launch_code()});
}

void BrowserServer::start() { impl_->server->start(); }

void BrowserServer::stop() { impl_->server->stop(); }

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

  SystemClock clock;
  BrowserServer server(*site, api.dispatcher(), clock);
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
    // One address, opened once: the browser that loads it spends it, so a copy left on
    // the opener's command line or in the history opens nothing afterwards.
    const std::string address = server.new_launch_address();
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
