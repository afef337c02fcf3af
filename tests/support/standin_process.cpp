#include "support/standin_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

#include "core/files.h"
#include "support/environment.h"

namespace qa::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kStopGrace = std::chrono::seconds(15);

// Reads up to the first line break; "" when the program ends or the time runs out.
std::string read_first_line(PipeEnd pipe, std::string& seen) {
  auto deadline = Clock::now() + kStartWait;
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!wait_readable(pipe, left + std::chrono::milliseconds(1))) break;
    char buf[512];
    const long n = read_pipe(pipe, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (auto nl = seen.find('\n'); nl != std::string::npos) {
      // Windows' text mode ends the line with "\r\n".
      return seen.substr(0, nl > 0 && seen[nl - 1] == '\r' ? nl - 1 : nl);
    }
  }
  return "";
}

}  // namespace

std::filesystem::path standin_program(const std::string& name) {
  return built_program("tools", name);
}

std::filesystem::path server_program() { return built_program("server", "quindle_server"); }

StandinProcess::StandinProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& args) {
  Pipe pipe = make_pipe();
  try {
    child_ = start_child(program, args, pipe.write);
  } catch (...) {
    close_pipe_end(pipe.read);
    close_pipe_end(pipe.write);
    throw;
  }
  running_ = true;
  close_pipe_end(pipe.write);
  out_ = pipe.read;

  std::string seen;
  std::string line = read_first_line(out_, seen);
  // https, or plain http where the server is asked to serve it on loopback.
  std::string head = "listening https://127.0.0.1:";
  if (line.rfind("listening http://", 0) == 0) head = "listening http://127.0.0.1:";
  if (line.rfind(head, 0) == 0) {
    std::size_t end = line.find('/', head.size());
    std::string digits = line.substr(head.size(), end - head.size());
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
        digits.size() <= 5) {
      port_ = static_cast<std::uint16_t>(std::stoul(digits));
      url_ = line.substr(std::string("listening ").size());
      return;
    }
  }
  int status = stop();
  throw std::runtime_error(program.filename().string() + " did not start (status " +
                           std::to_string(status) + "), output: " + seen);
}

StandinProcess::~StandinProcess() { stop(); }

int StandinProcess::stop() {
  if (running_) {
    running_ = false;
    request_stop(child_, SIGTERM);
    std::optional<int> status = wait_child(child_, kStopGrace);
    if (!status) {
      kill_child(child_);
      status = wait_child(child_, std::chrono::hours(1));
    }
    exit_status_ = status.value_or(-1);
  }
  close_pipe_end(out_);
  return exit_status_;
}

Standins::Standins(const StandinOptions& options, const std::vector<std::string>& database)
    : ark_api_key_(options.ark_api_key) {
  auto certs = (dir_.path() / "certs").string();
  auto seed = dir_.path() / "seed.json";
  write_file(seed, dump_pretty(options.seed));
  // The real server, with the hooks that let tests change the settings and read device
  // reports; no rate limits, tests call in bursts.
  std::vector<std::string> args = {"serve", "--migrate"};
  if (database.empty()) {
    args.insert(args.end(), {"--db", db_file().string()});
  } else {
    args.insert(args.end(), database.begin(), database.end());
  }
  args.insert(args.end(),
              {"--port", "0", "--cert-dir", certs, "--seed", seed.string(), "--test-hooks", "true",
               "--rate-limit-per-address", "0", "--rate-limit-per-device", "0", "--log-requests",
               "false", "--keep-alive-sec", "1"});
  cloud_ = std::make_unique<StandinProcess>(server_program(), args);
  // Started after the server has made the CA, so both serve under the same one.
  std::vector<std::string> ark_args = {"--port", "0",         "--cert-dir",
                                       certs,    "--api-key", ark_api_key_};
  if (!options.ark_fault.empty()) ark_args.insert(ark_args.end(), {"--fault", options.ark_fault});
  ark_ = std::make_unique<StandinProcess>(standin_program("ark_standin"), ark_args);
}

Standins::~Standins() {
  for (auto* p : {ark_.get(), cloud_.get()})
    if (int status = p->stop(); status != 0)
      ADD_FAILURE() << "a stand-in exited with status " << status;
}

void Standins::export_environment() const {
  set_env("WEXMOOR_CA_BUNDLE", ca_file());
  set_env("WEXMOOR_CLOUD_API_BASE", cloud_base());
  set_env("WEXMOOR_ARK_ENDPOINT", ark_endpoint());
}

}  // namespace qa::test
