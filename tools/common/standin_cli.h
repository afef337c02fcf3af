#pragma once
// What the stand-in programs share: "--name value" options, the listening line and a
// clean stop on SIGINT or SIGTERM (a console control event on Windows).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/https_server.h"
#include "common/stop_request.h"

namespace qa::tools {

using Options = std::map<std::string, std::string>;

struct StandinProgram {
  std::string name;                   // for messages, e.g. "cloud_standin"
  std::vector<std::string> required;  // option names without "--"
  std::vector<std::string> optional;
  std::string announced_path;  // printed after https://127.0.0.1:PORT
  std::size_t max_body = 64 * 1024 * 1024;
  // Builds the request handler from the options; may throw std::exception to refuse
  // them. `port` holds the listening port once the server is up.
  std::function<net::Handler(const Options&, const std::atomic<std::uint16_t>& port)> make_handler;
};

// The whole life of a stand-in: options (always "--port" and "--cert-dir"), the
// certificates, the server, the listening line, then serving until a stop signal.
// Returns the exit status: 0 after a clean stop, 2 for bad options, 1 for other failures.
int run_standin(int argc, char** argv, const StandinProgram& program);

}  // namespace qa::tools
