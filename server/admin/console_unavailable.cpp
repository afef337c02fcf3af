// The console's entry points in a build without libsodium: no console.

#include "server/admin/console_entry.h"

namespace qa::server {

std::function<ConsoleReply(const ConsoleRequest&)> make_console_handler(Database&, const Config&) {
  return {};
}

std::optional<int> run_console_command(const Parsed&, const std::function<Config()>&, std::FILE*,
                                       std::FILE*) {
  return std::nullopt;
}

const char* console_usage() { return ""; }

}  // namespace qa::server
