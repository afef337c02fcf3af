// The real program in browser mode against both stand-ins: the address line, calls over
// HTTP, and the ways a run ends. A source run keeps its data and finds the front end in
// the project folder; a missing front end is stood in for there for the test's length.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "support/standin_process.h"

namespace qa {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = std::chrono::seconds(60);
constexpr std::string_view kAddressLine = "浏览器模式已启动：";

// The built front end when there is one, else a one-page stand-in, removed afterwards.
// Runs of these tests in other processes share the project folder: each holds a lock on
// it for its whole length, so no run removes the stand-in while another uses it.
class FrontEndInProjectFolder {
 public:
  FrontEndInProjectFolder() {
    const fs::path project(QA_SOURCE_DIR);
    const fs::path lock_file =
        fs::temp_directory_path() /
        ("qa-frontend-" + std::to_string(std::hash<std::string>{}(project.string())) + ".lock");
    lock_fd_ = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (lock_fd_ >= 0 && flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    const fs::path dist = project / "webui" / "dist";
    if (fs::is_regular_file(dist / "index.html")) return;
    for (fs::path p = dist; !fs::exists(p); p = p.parent_path()) made_ = p;
    fs::create_directories(dist);
    write_file(dist / "index.html", "<!doctype html><html><head></head><body></body></html>");
    made_file_ = dist / "index.html";
  }
  ~FrontEndInProjectFolder() {
    std::error_code ec;
    if (!made_.empty()) {
      fs::remove_all(made_, ec);
    } else if (!made_file_.empty()) {
      fs::remove(made_file_, ec);
    }
    if (lock_fd_ >= 0) close(lock_fd_);  // releases the lock
  }

 private:
  int lock_fd_ = -1;
  fs::path made_;       // the topmost folder made here
  fs::path made_file_;  // index.html put into a folder that was there
};

std::uint16_t free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// quindle_assistant with its standard output and error read as they come.
class ProgramRun {
 public:
  explicit ProgramRun(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = test::start_child(fs::path(QA_BINARY_DIR) / "src" / "quindle_assistant", args, out[1],
                             err[1]);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~ProgramRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  // Reads until stdout holds a line starting with prefix; that line, or nullopt.
  std::optional<std::string> wait_for_line(std::string_view prefix) {
    const auto deadline = Clock::now() + kWait;
    while (true) {
      for (std::size_t start = 0, nl; (nl = stdout_.find('\n', start)) != std::string::npos;
           start = nl + 1) {
        const std::string line = stdout_.substr(start, nl - start);
        if (line.starts_with(prefix)) return line;
      }
      if (Clock::now() >= deadline || !read_some(deadline)) return std::nullopt;
    }
  }

  // Reads everything until the program ends; its exit status, 128 + signal, or -1.
  int wait_exit() {
    const auto deadline = Clock::now() + kWait;
    while (read_some(deadline)) {
    }
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  pid_t pid() const { return pid_; }
  const std::string& out() const { return stdout_; }
  const std::string& err() const { return stderr_; }

 private:
  // False once both streams have ended or the time is up.
  bool read_some(Clock::time_point deadline) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (out_done_ && err_done_) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    drain(fds[0], out_, stdout_, out_done_);
    drain(fds[1], err_, stderr_, err_done_);
    return true;
  }
  static void drain(const pollfd& p, int fd, std::string& into, bool& done) {
    if (done || (p.revents & (POLLIN | POLLHUP)) == 0) return;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      done = true;
      return;
    }
    into.append(buf, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool out_done_ = false;
  bool err_done_ = false;
  std::string stdout_;
  std::string stderr_;
};

class BrowserModeProcessTest : public testing::Test {
 protected:
  BrowserModeProcessTest() { standins_.export_environment(); }

  // Starts the program on a free port; the token from its address line.
  std::string start(ProgramRun& run) {
    const std::optional<std::string> line = run.wait_for_line(kAddressLine);
    if (!line) {
      ADD_FAILURE() << "no address line; stdout: " << run.out() << " stderr: " << run.err();
      return "";
    }
    const std::string expected =
        std::string(kAddressLine) + "http://127.0.0.1:" + std::to_string(port_) + "/?token=";
    EXPECT_TRUE(line->starts_with(expected)) << *line;
    return line->substr(expected.size());
  }

  Json call(const std::string& token, const std::string& op) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    const httplib::Result res = client.Post(
        ("/api/call/" + op).c_str(), {{"Cookie", "qa_token=" + token}}, "[]", "application/json");
    EXPECT_TRUE(res && res->status == 200) << op;
    return res ? parse_json(res->body).value_or(Json()) : Json();
  }

  std::vector<std::string> args() const {
    return {"--browser", "--no-open", "--port", std::to_string(port_)};
  }

  test::Standins standins_;
  FrontEndInProjectFolder front_end_;
  std::uint16_t port_ = free_port();
};

TEST_F(BrowserModeProcessTest, ServesCallsAndQuitAppEndsTheRunNormally) {
  ProgramRun run(args());
  const std::string token = start(run);
  ASSERT_EQ(token.size(), 64u);

  httplib::Client client("127.0.0.1", port_);
  const httplib::Result first = client.Get(("/?token=" + token).c_str());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_NE(first->get_header_value("Set-Cookie").find("HttpOnly"), std::string::npos);
  const httplib::Result page = client.Get("/", {{"Cookie", "qa_token=" + token}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("desktopApi"), std::string::npos);
  EXPECT_EQ(client.Get("/")->status, 403);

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
  // The address, and with it the token, is printed once.
  EXPECT_EQ(run.out().find(token), run.out().rfind(token));
}

TEST_F(BrowserModeProcessTest, AStopSignalSaysSoAndShutsDownNormally) {
  ProgramRun run(args());
  ASSERT_FALSE(start(run).empty());
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.wait_exit(), 0) << run.out() << run.err();
  EXPECT_NE(run.out().find("\n\n正在停止服务...\n"), std::string::npos) << run.out();
}

TEST_F(BrowserModeProcessTest, APortInUseEndsTheRunWithAMessage) {
  ProgramRun first(args());
  ASSERT_FALSE(start(first).empty());
  ProgramRun second(args());
  EXPECT_EQ(second.wait_exit(), 1) << second.out() << second.err();
  EXPECT_NE(second.err().find("端口 " + std::to_string(port_) + " 已被占用"), std::string::npos)
      << second.err();
  EXPECT_EQ(second.out().find(std::string(kAddressLine)), std::string::npos);
}

}  // namespace
}  // namespace qa
