#include "server/admin/console_entry.h"

#include <memory>

#include "server/admin/console_commands.h"
#include "server/admin/console_service.h"

namespace qa::server {

std::function<ConsoleReply(const ConsoleRequest&)> make_console_handler(Database& db,
                                                                        const Config& config) {
  auto console = std::make_shared<ConsoleService>(
      db, SystemClock::instance(), config.policy,
      ConsoleOptions{config.console_dir, config.console_origins, {}, interactive_cost()});
  return [console](const ConsoleRequest& r) { return console->handle(r); };
}

std::optional<int> run_console_command(const Parsed& p, const std::function<Config()>& configure,
                                       std::FILE* in, std::FILE* out) {
  return run_console_command(p, configure, in, out, interactive_cost());
}

const char* console_usage() { return console_command_usage(); }

}  // namespace qa::server
