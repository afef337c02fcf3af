#pragma once
// The server's configuration: built-in defaults, then a JSON config file, then
// environment variables QUINDLE_SERVER_<KEY> (KEY in capitals), then "--key value" on
// the command line ("-" for "_"); the later source wins.

#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "server/http/http_front.h"
#include "server/service/policy.h"

namespace qa::server {

struct Config {
  // Where the data lives: a PostgreSQL connection string, else the SQLite file.
  std::string database_url;
  std::string db = "quindle_server.db";
  std::size_t db_connections = 8;
  HttpSettings http;
  // A development certificate for loopback, made in this folder (with its CA).
  std::string cert_dir;
  // The address the program reaches the service at, ending in /api; by default the
  // listening address.
  std::string public_url;
  Policy policy;
  double rate_limit_per_address = 6000;  // requests per minute, 0: none
  double rate_limit_per_device = 600;
  // How often the retention sweep runs while serving.
  int retention_sweep_minutes = 60;
  // The built administrator's console, and origins besides this server's own that may
  // send it changes (a reverse proxy's public address), separated by commas.
  std::string console_dir;
  std::vector<std::string> console_origins;
};

// The names that the sources may set, as in the config file.
const std::vector<std::string>& config_keys();

// Throws std::runtime_error naming the key on an unknown key or a bad value.
Config load_config(const Json& file, const std::map<std::string, std::string>& environment,
                   const std::map<std::string, std::string>& command_line);

// QUINDLE_SERVER_* of this process, by key.
std::map<std::string, std::string> environment_settings();

}  // namespace qa::server
