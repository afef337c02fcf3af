#pragma once
// The console's part of the server program: its handler for `serve` and its commands.
// A build without libsodium has no console; then the handler is empty (the front
// answers /admin with 404) and no command is the console's.

#include <cstdio>
#include <functional>
#include <optional>

#include "server/admin/console_http.h"
#include "server/admin_commands.h"
#include "server/config.h"
#include "server/db/database.h"

namespace qa::server {

std::function<ConsoleReply(const ConsoleRequest&)> make_console_handler(Database& db,
                                                                        const Config& config);

// nullopt when the words name no console command; else the exit status.
std::optional<int> run_console_command(const Parsed& p, const std::function<Config()>& configure,
                                       std::FILE* in, std::FILE* out);
const char* console_usage();

}  // namespace qa::server
