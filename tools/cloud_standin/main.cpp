// cloud_standin --db FILE --port N --cert-dir DIR [--seed FILE]
// The cloud service on loopback, for local runs and tests.

#include <memory>

#include "cloud_standin/cloud_service.h"
#include "common/standin_cli.h"
#include "core/files.h"

int main(int argc, char** argv) {
  qa::tools::StandinProgram program;
  program.name = "cloud_standin";
  program.required = {"db"};
  program.optional = {"seed"};
  program.announced_path = "/api";
  program.make_handler = [](const qa::tools::Options& options,
                            const std::atomic<std::uint16_t>& port) -> qa::net::Handler {
    auto service = std::make_shared<qa::cloud::CloudService>(options.at("db"), [&port] {
      return "https://127.0.0.1:" + std::to_string(port.load()) + "/api";
    });
    if (auto seed = options.find("seed"); seed != options.end()) {
      std::filesystem::path path = seed->second;
      auto text = qa::read_file(path);
      if (!text) throw std::runtime_error("cannot read the seed file " + path.string());
      auto json = qa::parse_json(*text);
      if (!json) throw std::runtime_error("the seed file is not valid JSON: " + path.string());
      service->apply_seed(*json, path.parent_path());
    }
    return [service](const qa::net::Request& request) { return service->handle(request); };
  };
  return qa::tools::run_standin(argc, argv, program);
}
