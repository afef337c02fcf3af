#pragma once
// The server's commands: serve, migrate and the administrator's commands.

#include <cstdio>
#include <string>
#include <vector>

namespace qa::server {

// args without the program name. Returns the exit status: 0 done, 2 bad usage, 1 any
// other failure (its reason on err).
int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace qa::server
