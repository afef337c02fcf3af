#pragma once
// A browser-mode server on a free loopback port, serving a small front end from a temp
// folder (with a secret beside it) and the operations the test adds, and a plain HTTP
// client that talks to it the way a browser tab would. Every answer it gets is checked
// for CORS headers, which browser mode never sends.

#include <httplib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/browser_mode.h"
#include "core/files.h"
#include "core/text.h"
#include "support/temp_dir.h"

namespace qa::test {

struct Reply {
  int status = 0;
  httplib::Headers headers;
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

inline constexpr const char* kTestToken =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class BrowserServerFixture : public testing::Test {
 protected:
  BrowserServerFixture() {
    std::filesystem::create_directories(dist() / "assets");
    write_file(dist() / "index.html",
               "<!doctype html><html><HEAD lang=\"zh\"><script src=\"/assets/app.js\"></script>"
               "</HEAD><body></body></html>");
    write_file(dist() / "assets" / "app.js", "console.log(1)");
    write_file(dir_.path() / "secret.txt", "top secret");
  }

  std::filesystem::path dist() const { return dir_.path() / "dist"; }

  // Call after adding the operations.
  void start(BrowserServerLimits limits = {}) {
    server_ =
        std::make_unique<BrowserServer>(*open_site_root(dist()), dispatcher_, kTestToken, limits);
    ASSERT_TRUE(server_->bind(0));
    server_->start();
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }
  std::string origin() const { return "http://" + host(); }
  httplib::Headers cookie() const { return {{"Cookie", std::string("qa_token=") + kTestToken}}; }

  Reply get(const std::string& target, httplib::Headers headers = {}) {
    return send("GET", target, std::move(headers), "");
  }
  Reply post(const std::string& target, const std::string& body, httplib::Headers headers = {}) {
    return send("POST", target, std::move(headers), body);
  }
  // A call as the page makes it: cookie, own origin, JSON body.
  Json call(const std::string& op, const std::string& body) {
    const Reply r = post("/api/call/" + op, body, {{"Origin", origin()}, *cookie().begin()});
    EXPECT_EQ(r.status, 200) << op << ": " << r.body;
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    return parse_json(r.body).value_or(Json());
  }

  Reply send(const std::string& method, const std::string& target, httplib::Headers headers,
             const std::string& body) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_url_encode(false);
    client.set_read_timeout(60, 0);
    httplib::Request req;
    req.method = method;
    req.path = target;
    req.headers = std::move(headers);
    if (!req.has_header("Host")) req.set_header("Host", host());
    if (method == "POST") {
      req.body = body;
      req.set_header("Content-Type", "application/json");
    }
    const httplib::Result res = client.send(req);
    EXPECT_TRUE(res) << method << " " << target << ": " << httplib::to_string(res.error());
    if (!res) return {};
    for (const auto& [name, value] : res->headers) {
      EXPECT_FALSE(ascii_lower(name).starts_with("access-control-")) << name << " on " << target;
    }
    return Reply{res->status, res->headers, res->body};
  }

  TempDir dir_;
  ApiDispatcher dispatcher_;
  std::unique_ptr<BrowserServer> server_;
};

}  // namespace qa::test
