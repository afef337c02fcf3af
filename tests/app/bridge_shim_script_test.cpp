// The bridge script itself, run by Node.js over stand-ins of both channels: what the
// page gets and what each call sends.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/bridge_shim.h"
#include "core/files.h"
#include "core/json.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

// Stands in for the window's message handler or for fetch, runs the script, then
// reports as one JSON line what the page saw and what went out.
constexpr const char* kDriver = R"JS(
const fs = require('fs');
const [shimFile, transport] = process.argv.slice(2);
const sent = [];
function reply(op, args) {
  if (op === 'echo') return JSON.stringify({ ok: true, result: { args: args } });
  return JSON.stringify({ ok: false, error: '未知的 API 方法：' + op });
}
global.window = {};
if (transport === 'window') {
  window.webkit = { messageHandlers: { qaBridge: { postMessage(message) {
    sent.push(message);
    return Promise.resolve(reply(message.op, message.args));
  } } } };
} else {
  // The page that spent a launch address: its secret in a <meta>, the code in the address.
  const meta = { getAttribute: () => 'page-secret', parentNode: { removeChild: () => { sent.push('meta removed'); } } };
  global.document = { querySelector: (q) => (q === 'meta[name="qa-session"]' ? meta : null) };
  global.location = { search: '?launch=abc', pathname: '/', hash: '#/login', host: '127.0.0.1:1' };
  global.history = { state: null, replaceState: (s, t, url) => sent.push('address ' + url) };
  window.history = global.history;
  const stored = {};
  window.sessionStorage = { setItem: (k, v) => { stored[k] = v; sent.push('stored ' + k + '=' + v); }, getItem: (k) => stored[k] ?? null };
  window.fetch = (url, init) => {
    sent.push({ url: url, init: init });
    const text = reply(decodeURIComponent(url.split('/').pop()), JSON.parse(init.body));
    return Promise.resolve({ ok: true, status: 200, text: () => Promise.resolve(text) });
  };
}
(0, eval)(fs.readFileSync(shimFile, 'utf8'));
// Whatever the page does later does not reach the calls.
window.fetch = () => { throw new Error('replaced'); };
if (window.webkit) window.webkit.messageHandlers.qaBridge = null;
window.desktopApi = null;
window.desktopApiTransport = 'other';
(async () => {
  const api = window.desktopApi;
  const out = { transport: window.desktopApiTransport, frozen: Object.isFrozen(api),
                ops: Object.keys(api) };
  out.echo = await api.echo(1, 'a', undefined);
  out.noArgs = await api.echo();
  try {
    await api.missing();
  } catch (e) {
    out.error = [e instanceof Error, e.message];
  }
  out.sent = sent;
  console.log(JSON.stringify(out));
})();
)JS";

Json run_in_node(BridgeTransport transport) {
  test::TempDir dir;
  write_file(dir.path() / "shim.js", bridge_script(transport, {"echo", "missing"}, "tok\"en"));
  write_file(dir.path() / "driver.js", kDriver);
  const std::string command = "node '" + (dir.path() / "driver.js").string() + "' '" +
                              (dir.path() / "shim.js").string() + "' " +
                              std::string(transport_name(transport));
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return Json();
  }
  std::string out;
  char buf[4096];
  while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  EXPECT_EQ(pclose(pipe), 0) << out;
  return parse_json(out).value_or(Json());
}

class BridgeScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "Node.js not installed";
  }
};

TEST_F(BridgeScriptTest, WindowChannelCarriesTokenOperationAndArguments) {
  const Json out = run_in_node(BridgeTransport::window);
  EXPECT_EQ(out["transport"], "window");
  EXPECT_EQ(out["frozen"], true);
  EXPECT_EQ(out["ops"], Json::array({"echo", "missing"}));
  EXPECT_EQ(out["echo"], (Json{{"args", {1, "a"}}}));
  EXPECT_EQ(out["noArgs"], (Json{{"args", Json::array()}}));
  EXPECT_EQ(out["error"], Json::array({true, "未知的 API 方法：missing"}));
  ASSERT_EQ(out["sent"].size(), 3u) << out.dump();
  EXPECT_EQ(out["sent"][0], (Json{{"token", "tok\"en"}, {"op", "echo"}, {"args", {1, "a"}}}));
}

TEST_F(BridgeScriptTest, BrowserChannelKeepsThePagesSecretAndPostsItWithEachCall) {
  const Json out = run_in_node(BridgeTransport::browser);
  EXPECT_EQ(out["transport"], "browser");
  EXPECT_EQ(out["frozen"], true);
  EXPECT_EQ(out["echo"], (Json{{"args", {1, "a"}}}));
  EXPECT_EQ(out["error"], Json::array({true, "未知的 API 方法：missing"}));
  ASSERT_EQ(out["sent"].size(), 6u) << out.dump();
  // Taken from the page, kept in the tab, and the spent address gone from the history.
  EXPECT_EQ(out["sent"][0], "meta removed");
  EXPECT_EQ(out["sent"][1], "stored qa_session=page-secret");
  EXPECT_EQ(out["sent"][2], "address /#/login");
  EXPECT_EQ(out["sent"][3]["url"], "/api/call/echo");
  EXPECT_EQ(
      out["sent"][3]["init"],
      (Json{{"method", "POST"},
            {"credentials", "omit"},
            {"headers", {{"Content-Type", "application/json"}, {"X-Qa-Session", "page-secret"}}},
            {"body", "[1,\"a\"]"}}));
  EXPECT_EQ(out.dump().find("tok"), std::string::npos);
}

}  // namespace
}  // namespace qa
