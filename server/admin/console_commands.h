#pragma once
// quindle_server admin add NAME [--role administrator|viewer]
// quindle_server admin password NAME
// quindle_server admin list
// The password is read from the terminal without echo (twice), or as one line from
// standard input when that is not a terminal; never from the command line.

#include <cstdio>
#include <functional>
#include <optional>

#include "server/admin/password.h"
#include "server/admin_commands.h"

namespace qa::server {

// nullopt when the words name no console command; else the exit status. Throws
// AdminUsageError on a malformed command and std::runtime_error on a failure.
std::optional<int> run_console_command(const Parsed& p, const std::function<Config()>& configure,
                                       std::FILE* in, std::FILE* out, const PasswordCost& cost);
const char* console_command_usage();

}  // namespace qa::server
