// The real program in browser mode against both stand-ins: the address line, calls over
// HTTP, and the ways a run ends. Each run has a project folder of its own.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browser_server_fixture.h"
#include "app/program_root.h"
#include "core/files.h"
#include "core/json.h"
#include "core/socket.h"
#include "support/program_process.h"
#include "support/standin_process.h"

namespace qa {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = std::chrono::seconds(60);
constexpr std::string_view kAddressLine = "浏览器模式已启动：";

std::uint16_t free_port() {
  std::uint16_t port = 0;
  net::close_socket(net::listen_loopback(0, 1, port));
  return port;
}

// quindle_assistant in browser mode on its own project folder.
class ProgramRun {
 public:
  ProgramRun(const test::ProgramRoot& root, const test::Standins& standins,
             const std::vector<std::string>& args)
      : process_(test::main_program(), args, root.env(&standins)) {}

  // The first standard-output line starting with prefix, or nullopt.
  std::optional<std::string> wait_for_line(std::string_view prefix) {
    if (!process_.wait_for_line(std::string(prefix), kWait)) return std::nullopt;
    for (const auto& line : process_.lines()) {
      if (line.starts_with(prefix)) return line;
    }
    return std::nullopt;
  }
  // Its exit status, 128 + signal, or -1.
  int wait_exit() { return process_.wait(kWait).value_or(-1); }
  // SIGTERM, or Ctrl+Break on Windows; false when it could not be sent.
  bool request_stop() { return process_.signal(SIGTERM); }
  std::string out() const { return joined(process_.lines()); }
  std::string err() const { return joined(process_.stderr_lines()); }

 private:
  static std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }
  test::ProgramProcess process_;
};

class BrowserModeProcessTest : public testing::Test {
 protected:
  BrowserModeProcessTest() { root_.add_front_end(kIndex); }

  // Starts the program on a free port; the launch code from its address line.
  std::string start(ProgramRun& run) {
    const std::optional<std::string> line = run.wait_for_line(kAddressLine);
    if (!line) {
      ADD_FAILURE() << "no address line; stdout: " << run.out() << " stderr: " << run.err();
      return "";
    }
    const std::string expected =
        std::string(kAddressLine) + "http://127.0.0.1:" + std::to_string(port_) + "/?launch=";
    EXPECT_TRUE(line->starts_with(expected)) << *line;
    return line->substr(expected.size());
  }

  Json call(const std::string& secret, const std::string& op) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    const httplib::Result res =
        client.Post(("/api/call/" + op).c_str(), {{std::string(kSessionHeader), secret}}, "[]",
                    "application/json");
    EXPECT_TRUE(res && res->status == 200) << op;
    return res ? parse_json(res->body).value_or(Json()) : Json();
  }

  std::vector<std::string> args() const {
    return {"--browser", "--no-open", "--port", std::to_string(port_)};
  }

  static constexpr const char* kIndex = "<!doctype html><html><head></head><body></body></html>";
  test::Standins standins_;
  test::ProgramRoot root_;
  std::uint16_t port_ = free_port();
};

TEST_F(BrowserModeProcessTest, ServesCallsAndQuitAppEndsTheRunNormally) {
  ProgramRun run(root_, standins_, args());
  const std::string code = start(run);
  ASSERT_EQ(code.size(), 32u);

  httplib::Client client("127.0.0.1", port_);
  const httplib::Result page = client.Get(("/?launch=" + code).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("desktopApi"), std::string::npos);
  const std::string token = test::page_secret(page->body);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(client.Get(("/?launch=" + code).c_str())->status, 403);

  const Json login = call(token, "check_login_status");
  EXPECT_EQ(login["ok"], true) << login.dump();
  EXPECT_EQ(login["result"]["is_logged_in"], false) << login.dump();
  EXPECT_TRUE(login["result"]["device_id"].is_string()) << login.dump();
  EXPECT_EQ(call(token, "get_app_version"),
            (Json{{"ok", true}, {"result", {{"success", true}, {"version", "1.2.1"}}}}));
  EXPECT_EQ(call(token, "show_window")["ok"], true);
  EXPECT_EQ(call(token, "quit_app"), (Json{{"ok", true}, {"result", {{"ok", true}}}}));

  EXPECT_EQ(run.wait_exit(), 0) << run.out() << run.err();
  EXPECT_EQ(run.out().find("正在停止服务"), std::string::npos) << run.out();
  // The address is printed once; the page's secret never.
  EXPECT_EQ(run.out().find(code), run.out().rfind(code));
  EXPECT_EQ(run.out().find(token), std::string::npos);
}

TEST_F(BrowserModeProcessTest, AStopSignalSaysSoAndShutsDownNormally) {
  ProgramRun run(root_, standins_, args());
  ASSERT_FALSE(start(run).empty());
  if (!run.request_stop())
    GTEST_SKIP() << "needs a console to send Ctrl+Break through (under Wine a program started "
                    "without one gets none)";
  EXPECT_EQ(run.wait_exit(), 0) << run.out() << run.err();
  EXPECT_NE(run.out().find("\n\n正在停止服务...\n"), std::string::npos) << run.out();
}

TEST_F(BrowserModeProcessTest, APortInUseEndsTheRunWithAMessage) {
  ProgramRun first(root_, standins_, args());
  ASSERT_FALSE(start(first).empty());
  // Another user's copy, or another program, holding the port.
  test::ProgramRoot elsewhere;
  elsewhere.add_front_end(kIndex);
  ProgramRun second(elsewhere, standins_, args());
  EXPECT_EQ(second.wait_exit(), 1) << second.out() << second.err();
  EXPECT_NE(second.err().find("端口 " + std::to_string(port_) + " 已被占用"), std::string::npos)
      << second.err();
  EXPECT_EQ(second.out().find(std::string(kAddressLine)), std::string::npos);
}

}  // namespace
}  // namespace qa
