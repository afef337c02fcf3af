#pragma once
// A loopback HTTP server that hands a test page the bridge calls to make, one at a
// time, and collects what the page reports; and that page.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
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

// A loopback HTTP server that holds the page's commands and results.
class PageServer {
 public:
  explicit PageServer(std::string page) {
    // A page served by the program itself talks to this server too.
    server_.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    server_.Get("/test.html",
                [page = std::move(page)](const httplib::Request&, httplib::Response& res) {
                  res.set_content(page, "text/html; charset=utf-8");
                });
    server_.Get("/command", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      if (commands_.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(commands_.front().dump(), "application/json");
      commands_.pop_front();
    });
    server_.Post("/result", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        results_.push_back(Json::parse(req.body, nullptr, false));
      }
      cv_.notify_all();
      res.status = 204;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void push(Json command) {
    std::lock_guard lock(mu_);
    commands_.push_back(std::move(command));
  }
  // The first result not yet taken that matches; null after the time-out.
  Json take(const std::function<bool(const Json&)>& match, std::chrono::seconds timeout = 60s) {
    std::unique_lock lock(mu_);
    Json found;
    cv_.wait_for(lock, scaled(timeout), [&] {
      for (auto it = results_.begin(); it != results_.end(); ++it) {
        if (match(*it)) {
          found = *it;
          results_.erase(it);
          return true;
        }
      }
      return false;
    });
    return found;
  }
  Json take_kind(const std::string& kind) {
    return take([&](const Json& r) { return r.value("kind", "") == kind; });
  }
  // Runs op with args in the page; the page's report.
  Json call(const std::string& op, Json args = Json::array()) {
    const int id = ++next_id_;
    push({{"id", id}, {"op", op}, {"args", std::move(args)}});
    return take([&](const Json& r) { return r.value("id", -1) == id; });
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Json> commands_;
  std::vector<Json> results_;
  int next_id_ = 0;
};

}  // namespace qa::test
