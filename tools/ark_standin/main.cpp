// ark_standin --port N --cert-dir DIR --api-key KEY [--fault MODE] [--ocr PROGRAM]
// The Ark Responses endpoint on loopback, for local runs and tests. Screenshots are
// described by the text that PROGRAM (default tesseract; none: no reading) finds on them.

#include <memory>
#include <stdexcept>

#include "ark_standin/ark_service.h"
#include "common/standin_cli.h"
#include "core/event.h"

int main(int argc, char** argv) {
  qa::tools::StandinProgram program;
  program.name = "ark_standin";
  program.required = {"api-key"};
  program.optional = {"fault", "ocr"};
  program.announced_path = qa::ark::kResponsesPath;
  // A screenshot being read when the stop comes would hold the stop for the OCR's limit.
  auto stopping = std::make_shared<qa::Event>();
  program.on_stop = [stopping] { stopping->set(); };
  program.make_handler = [stopping](const qa::tools::Options& options,
                                    const std::atomic<std::uint16_t>&) -> qa::net::Handler {
    std::string key = options.at("api-key");
    if (key.empty()) throw std::invalid_argument("--api-key must not be empty");
    auto fault = qa::ark::parse_fault(options.count("fault") ? options.at("fault") : "");
    if (!fault)
      throw std::invalid_argument(
          "--fault must be none, an HTTP status 400-599, delay:MS, reasoning-only, non-json or "
          "empty");
    const std::string ocr = options.count("ocr") ? options.at("ocr") : "tesseract";
    if (ocr.empty()) throw std::invalid_argument("--ocr must name a program, or none");
    auto service = std::make_shared<const qa::ark::ArkService>(
        key, *fault, qa::ark::tesseract_reader(ocr, stopping));
    return [service](const qa::net::Request& request) { return service->handle(request); };
  };
  return qa::tools::run_standin(argc, argv, program);
}
