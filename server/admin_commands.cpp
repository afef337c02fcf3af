#include "server/admin_commands.h"

namespace qa::server {

std::optional<int> run_admin_command(const Parsed&, const std::function<Config()>&, std::FILE*) {
  return std::nullopt;
}

const char* admin_usage() { return ""; }

}  // namespace qa::server
