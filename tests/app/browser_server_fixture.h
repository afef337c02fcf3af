#pragma once
// A browser-mode server on a free loopback port, serving a small front end from a temp
// folder (with a secret beside it) and the operations the test adds, and a plain HTTP
// client that talks to it the way a browser tab would: it opens a launch address once
// and sends the page's secret with each call. Every answer it gets is checked for CORS
// headers, which browser mode never sends.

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

// The session secret that a page was handed, from its <meta>; "" when none.
inline std::string page_secret(const std::string& html) {
  const std::string mark = "<meta name=\"qa-session\" content=\"";
  const std::size_t at = html.find(mark);
  if (at == std::string::npos) return "";
  const std::size_t from = at + mark.size();
  return html.substr(from, html.find('"', from) - from);
}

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
    server_ = std::make_unique<BrowserServer>(*open_site_root(dist()), dispatcher_, clock_, limits);
    ASSERT_TRUE(server_->bind(0));
    server_->start();
    secret_ = open_page();
    ASSERT_EQ(secret_.size(), 64u);
  }

  // The target part of a fresh launch address ("/?launch=...").
  std::string launch_target() {
    const std::string address = server_->new_launch_address();
    return address.substr(address.find('/', std::string("http://").size()));
  }
  // Loads the page from a fresh launch address; the secret it was handed.
  std::string open_page() { return page_secret(get(launch_target()).body); }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }
  std::string origin() const { return "http://" + host(); }
  httplib::Headers session() const { return {{std::string(kSessionHeader), secret_}}; }

  Reply get(const std::string& target, httplib::Headers headers = {}) {
    return send("GET", target, std::move(headers), "");
  }
  Reply post(const std::string& target, const std::string& body, httplib::Headers headers = {}) {
    return send("POST", target, std::move(headers), body);
  }
  // A call as the page makes it: its secret, own origin, JSON body.
  Json call(const std::string& op, const std::string& body) {
    const Reply r = post("/api/call/" + op, body, {{"Origin", origin()}, *session().begin()});
    EXPECT_EQ(r.status, 200) << op << ": " << r.body;
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    return parse_json(r.body).value_or(Json());
  }

  Reply send(const std::string& method, const std::string& target, httplib::Headers headers,
             const std::string& body) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_url_encode(false);
    client.set_decompress(false);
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
  FakeClock clock_;
  ApiDispatcher dispatcher_;
  std::string secret_;
  std::unique_ptr<BrowserServer> server_;
};

}  // namespace qa::test
