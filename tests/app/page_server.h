#pragma once
// A loopback HTTP server that hands a test page the bridge calls to make, one at a
// time, and collects what the page reports; and that page.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/loopback_http.h"
#include "support/time_scale.h"

namespace qa::test {

using namespace std::chrono_literals;

// The test page's loop: it asks for one command at a time and reports every answer.
// channel: script that defines report(body) and nextCommand(), a command or null while
// there is none.
inline std::string bridge_test_script(const std::string& channel) {
  return channel + R"(
const log = (text) => { document.getElementById('log').textContent += text + '\n'; };
(async () => {
  const api = window.desktopApi;
  await report({kind: 'ready', transport: window.desktopApiTransport, href: location.href,
                names: api ? Object.keys(api) : null});
  for (;;) {
    const cmd = await nextCommand();
    if (!cmd) { await new Promise((ok) => setTimeout(ok, 50)); continue; }
    if (cmd.navigate) { location.href = cmd.navigate; return; }
    try {
      const result = await api[cmd.op](...cmd.args);
      log(cmd.op + ' ✓');
      await report({kind: 'answer', id: cmd.id, ok: true, result});
    } catch (e) {
      log(cmd.op + ' ✗ ' + e.message);
      await report({kind: 'answer', id: cmd.id, ok: false, name: e.name, error: e.message});
    }
  }
})();
)";
}

// The page, with the script at src or (empty src) inline.
inline std::string bridge_test_html(const std::string& src, const std::string& script) {
  const std::string tag = src.empty() ? "<script>" + script : "<script src=\"" + src + "\">";
  return R"(<!doctype html><meta charset="utf-8"><title>bridge</title>
<body><h1>桥接测试页</h1><pre id="log"></pre>)" +
         tag + "</script>";
}

// The page talking to a PageServer at base, empty when that server serves the page.
inline std::string bridge_test_page(const std::string& base) {
  return bridge_test_html("", bridge_test_script("const base = " + Json(base).dump() + R"(;
const report = (body) => fetch(base + '/result', {method: 'POST', body: JSON.stringify(body)});
const nextCommand = async () => {
  const r = await fetch(base + '/command');
  return r.status === 200 ? r.json() : null;
};)"));
}

// The reports a test page sent, and the calls it is handed: what both transports share.
class PageReports {
 public:
  // The first report not yet taken that matches, taken out; null when none does yet.
  Json take_first(const std::function<bool(const Json&)>& match) {
    for (auto it = reports_.begin(); it != reports_.end(); ++it) {
      if (match(*it)) {
        Json found = std::move(*it);
        reports_.erase(it);
        return found;
      }
    }
    return Json();
  }
  void add(Json report) { reports_.push_back(std::move(report)); }

  static std::function<bool(const Json&)> of_kind(std::string kind) {
    return [kind = std::move(kind)](const Json& r) { return r.value("kind", "") == kind; };
  }
  // A call's command, and the match for its answer.
  std::pair<Json, std::function<bool(const Json&)>> next_call(const std::string& op, Json args) {
    const int id = ++next_id_;
    return {{{"id", id}, {"op", op}, {"args", std::move(args)}},
            [id](const Json& r) { return r.value("id", -1) == id; }};
  }

 private:
  std::vector<Json> reports_;
  int next_id_ = 0;
};

// A loopback HTTP server that holds the page's commands and results.
class PageServer {
 public:
  explicit PageServer(std::string page) : page_(std::move(page)), server_(handlers()) {
    if (!server_.bind(0)) throw std::runtime_error("page server: no port on 127.0.0.1");
    server_.start();
  }
  ~PageServer() { server_.stop(); }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }
  void push(Json command) {
    std::lock_guard lock(mu_);
    commands_.push_back(std::move(command));
  }
  // The first result not yet taken that matches; null after the time-out.
  Json take(const std::function<bool(const Json&)>& match, std::chrono::seconds timeout = 60s) {
    std::unique_lock lock(mu_);
    Json found;
    cv_.wait_for(lock, scaled(timeout),
                 [&] { return !(found = results_.take_first(match)).is_null(); });
    return found;
  }
  Json take_kind(const std::string& kind) { return take(PageReports::of_kind(kind)); }
  // Runs op with args in the page; the page's report.
  Json call(const std::string& op, Json args = Json::array()) {
    auto [command, answer] = [&] {
      std::lock_guard lock(mu_);
      return results_.next_call(op, std::move(args));
    }();
    push(std::move(command));
    return take(answer);
  }

 private:
  LoopbackHttpServer::Handlers handlers() {
    LoopbackHttpServer::Handlers h;
    h.request = [this](const net::Request& request, bool) {
      Outcome o;
      o.answer = answer(request);
      return o;
    };
    h.message = [](std::string, bool) {
      Outcome o;
      o.close = true;
      return o;
    };
    return h;
  }

  HttpAnswer answer(const net::Request& request) {
    HttpAnswer a;
    // A page served by the program itself talks to this server too.
    a.headers.emplace_back("Access-Control-Allow-Origin", "*");
    if (request.method == "GET" && request.path == "/test.html") {
      a.content_type = "text/html; charset=utf-8";
      a.body = page_;
    } else if (request.method == "GET" && request.path == "/command") {
      std::lock_guard lock(mu_);
      if (commands_.empty()) {
        a.status = 204;
      } else {
        a.content_type = "application/json";
        a.body = commands_.front().dump();
        commands_.pop_front();
      }
    } else if (request.method == "POST" && request.path == "/result") {
      {
        std::lock_guard lock(mu_);
        results_.add(Json::parse(request.body, nullptr, false));
      }
      cv_.notify_all();
      a.status = 204;
    } else {
      a.status = 404;
    }
    return a;
  }

  const std::string page_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Json> commands_;
  PageReports results_;
  LoopbackHttpServer server_;  // last: it stops before what its handlers use goes
};

}  // namespace qa::test
