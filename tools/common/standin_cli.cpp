#include "common/standin_cli.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "common/stop_request.h"

namespace qa::tools {
namespace {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string usage(const StandinProgram& p) {
  std::string text = "usage: " + p.name;
  for (const auto& name : p.required) text += " --" + name + " VALUE";
  for (const auto& name : p.optional) text += " [--" + name + " VALUE]";
  return text;
}

Options parse_options(int argc, char** argv, const StandinProgram& p) {
  auto known = [&](const std::string& name) {
    return std::find(p.required.begin(), p.required.end(), name) != p.required.end() ||
           std::find(p.optional.begin(), p.optional.end(), name) != p.optional.end();
  };
  Options options;
  for (int i = 1; i < argc; i += 2) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || !known(arg.substr(2))) throw UsageError("unknown option " + arg);
    if (i + 1 >= argc) throw UsageError("missing value for " + arg);
    options[arg.substr(2)] = argv[i + 1];
  }
  for (const auto& name : p.required)
    if (!options.count(name)) throw UsageError("missing --" + name);
  return options;
}

std::uint16_t parse_port(const std::string& text) {
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value > 65535 || text[0] == '-')
    throw UsageError("--port must be a number from 0 to 65535");
  return static_cast<std::uint16_t>(value);
}

}  // namespace

int run_standin(int argc, char** argv, const StandinProgram& program) {
  StopRequest stop_request;

  StandinProgram p = program;
  p.required.insert(p.required.begin(), {"port", "cert-dir"});
  try {
    Options options = parse_options(argc, argv, p);
    std::uint16_t wanted_port = parse_port(options["port"]);
    std::atomic<std::uint16_t> port{0};
    net::Handler handler = p.make_handler(options, port);
    net::TlsFiles tls = net::ensure_tls_files(options["cert-dir"]);
    LoopbackLimits limits = net::https_server_limits();
    limits.max_body = p.max_body;
    net::HttpsServer server(tls, std::move(handler), wanted_port, limits);
    port = server.port();
    std::printf("listening https://127.0.0.1:%u%s\n", static_cast<unsigned>(server.port()),
                p.announced_path.c_str());
    std::fflush(stdout);
    stop_request.wait();
    if (p.on_stop) p.on_stop();
    server.stop();
    return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s\n", p.name.c_str(), e.what(), usage(p).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", p.name.c_str(), e.what());
    return 1;
  }
}

}  // namespace qa::tools
