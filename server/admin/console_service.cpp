#include "server/admin/console_service.h"

#include <chrono>

#include "core/constant_time.h"
#include "core/text.h"
#include "server/admin/console_routes.h"
#include "server/service/fields.h"
#include "server/service/store.h"

namespace qa::server {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// Element Plus sets inline styles; scripts come from this origin only, and no page may
// frame the console.
constexpr const char* kContentPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; base-uri 'self'; "
    "form-action 'self'";

// A Secure cookie of the host alone over HTTPS; on plain loopback HTTP a browser would
// drop a Secure cookie, so there it is not.
std::string cookie_name(bool tls) { return tls ? "__Host-qa_console" : "qa_console"; }

std::string cookie_header(bool tls, const std::string& value, long long max_age) {
  std::string c = cookie_name(tls) + "=" + value + "; Path=" + (tls ? "/" : "/admin") +
                  "; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(max_age);
  if (tls) c += "; Secure";
  return c;
}

std::string header_of(const ConsoleRequest& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

std::string cookie_of(const ConsoleRequest& r, const std::string& name) {
  for (const auto& piece : split(header_of(r, "cookie"), ';')) {
    std::string p = trim(piece);
    if (p.rfind(name + "=", 0) == 0) return p.substr(name.size() + 1);
  }
  return "";
}

// scheme://host[:port] of an address, lower case; "" when it has none.
std::string origin_part(const std::string& url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return "";
  auto host_end = url.find('/', scheme_end + 3);
  return ascii_lower(url.substr(0, host_end));
}

void security_headers(ConsoleReply& r) {
  r.headers.emplace_back("Content-Security-Policy", kContentPolicy);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
}

ConsoleReply envelope(int status, Json body, const std::string& route) {
  ConsoleReply r{{status, kJson, dump_compact(body), "/admin/api/" + route, ""}, {}};
  r.headers.emplace_back("Cache-Control", "no-store");
  security_headers(r);
  return r;
}

ConsoleReply failure(int status, const std::string& message, const std::string& route) {
  return envelope(status, {{"success", false}, {"message", message}}, route);
}

ConsoleReply success(const Json& data, const std::string& route) {
  return envelope(200, {{"success", true}, {"data", data}}, route);
}

Json session_json(const ConsoleSession& s) {
  return {{"username", s.username}, {"role", role_name(s.role)}, {"csrf_token", s.csrf_token}};
}

// The fields of a call: the JSON body of a POST, a multipart form's text fields, or the
// query of a GET; every value of the last two is a text.
std::optional<Json> input_of(const ConsoleRequest& r) {
  Json in = Json::object();
  for (const auto& [k, v] : r.query) in[k] = v;
  for (const auto& p : r.parts)
    if (p.filename.empty()) in[p.name] = p.content;
  if (r.method == "POST" && r.parts.empty() && !trim(r.body).empty()) {
    auto body = parse_json(r.body);
    if (!body || !body->is_object()) return std::nullopt;
    for (const auto& [k, v] : body->items()) in[k] = v;
  }
  return in;
}

std::string minutes_text(long long seconds) { return std::to_string((seconds + 59) / 60); }

}  // namespace

void ConsoleContext::audit(const std::string& action, const std::string& phone,
                           const std::string& device_id, Json detail) const {
  if (!detail.is_object()) detail = Json::object();
  detail["address"] = request.peer;
  server::audit(db, "console:" + session.username, action, phone, device_id, detail);
}

ConsoleService::ConsoleService(Database& db, const Clock& clock, Policy policy,
                               ConsoleOptions options)
    : db_(db),
      clock_(clock),
      policy_(policy),
      options_(std::move(options)),
      sign_ins_(clock, options_.sign_ins_per_minute) {}

long long ConsoleService::now() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
}

bool ConsoleService::origin_allowed(const ConsoleRequest& r) const {
  std::string origin = header_of(r, "origin");
  if (origin.empty() || origin == "null") origin = origin_part(header_of(r, "referer"));
  origin = ascii_lower(origin);
  if (origin.empty()) return false;
  std::string host = ascii_lower(header_of(r, "host"));
  if (!host.empty() && origin == std::string(r.tls ? "https://" : "http://") + host) return true;
  for (const auto& trusted : options_.trusted_origins)
    if (origin == ascii_lower(trusted)) return true;
  return false;
}

ConsoleReply ConsoleService::handle(const ConsoleRequest& r) {
  if (r.path.rfind("/api/", 0) == 0) return api(r, r.path.substr(5));
  if (r.method != "GET" && r.method != "HEAD") return failure(405, "不支持的请求方法", "");
  // The page's addresses are relative to /admin/.
  if (r.path.empty()) {
    ConsoleReply moved{{301, "text/plain; charset=utf-8", "", "/admin", ""},
                       {{"Location", "/admin/"}}};
    security_headers(moved);
    return moved;
  }
  ConsoleReply reply = console_file(options_.dist_dir, r.path);
  security_headers(reply);
  return reply;
}

ConsoleReply ConsoleService::api(const ConsoleRequest& r, const std::string& path) {
  auto in = input_of(r);
  if (!in) return failure(400, "请求内容不是有效的 JSON 对象", path);
  bool post = r.method == "POST";
  if (post && !origin_allowed(r)) return failure(403, "请求来源不被允许", path);
  long long t = now();
  try {
    if (path == "login" && post) {
      if (!sign_ins_.allow(r.peer)) return failure(429, "登录尝试过于频繁，请稍后再试", path);
      std::string username = need_text(*in, "username");
      std::string password = need_text(*in, "password");
      SignInResult result;
      db_.transact(Access::write, [&](Connection& c) {
        result = sign_in(c, username, password, t, options_.rules, options_.cost);
        Json detail = {{"address", r.peer}};
        if (result.session) {
          audit(c, "console:" + username, "console_login", "", "", detail);
        } else if (result.now_locked) {
          audit(c, "console:" + username, "console_locked", "", "", detail);
        } else if (result.outcome == SignInResult::Outcome::wrong) {
          audit(c, "console:" + username, "console_login_failed", "", "", detail);
        }
      });
      using Outcome = SignInResult::Outcome;
      if (result.outcome == Outcome::locked)
        return failure(
            429,
            "登录失败次数过多，账号已锁定，请 " + minutes_text(result.locked_for) + " 分钟后再试",
            path);
      if (!result.session) return failure(401, "用户名或密码错误", path);
      ConsoleReply reply = success(session_json(*result.session), path);
      reply.headers.emplace_back(
          "Set-Cookie", cookie_header(r.tls, result.session->token, options_.rules.max_seconds));
      return reply;
    }

    std::optional<ConsoleSession> session;
    std::string token = cookie_of(r, cookie_name(r.tls));
    if (!token.empty())
      db_.transact(Access::write,
                   [&](Connection& c) { session = find_session(c, token, t, options_.rules); });
    if (!session) return failure(401, "请先登录", path);
    if (post && !constant_time_equal(header_of(r, "x-csrf-token"), session->csrf_token))
      return failure(403, "请求校验失败，请刷新页面后重试", path);
    if (path == "session" && !post) return success(session_json(*session), path);
    if (path == "logout" && post) {
      db_.transact(Access::write, [&](Connection& c) {
        end_session(c, token);
        audit(c, "console:" + session->username, "console_logout", "", "", {{"address", r.peer}});
      });
      ConsoleReply reply = success(nullptr, path);
      reply.headers.emplace_back("Set-Cookie", cookie_header(r.tls, "", 0));
      return reply;
    }

    const ConsoleRoute* route = nullptr;
    bool path_known = false;
    for (const auto& candidate : console_routes()) {
      if (path != candidate.path) continue;
      path_known = true;
      if (r.method == candidate.method) route = &candidate;
    }
    if (!route)
      return path_known ? failure(405, "不支持的请求方法", path)
                        : failure(404, "未知接口：" + path, path);
    if (route->changes && session->role != ConsoleRole::administrator)
      return failure(403, "只读账号不能修改", path);
    Json data;
    db_.transact(route->changes ? Access::write : Access::read, [&](Connection& c) {
      ConsoleContext ctx{c, *in, r, *session, policy_, t, options_.online_seconds};
      data = route->fn(ctx);
    });
    return success(data, path);
  } catch (const CallFailure& e) {
    return failure(e.status == 200 ? 400 : e.status, e.what(), path);
  } catch (const std::exception& e) {
    ConsoleReply reply = failure(500, "服务器内部错误，请稍后再试", path);
    reply.reply.error = e.what();
    return reply;
  }
}

}  // namespace qa::server
