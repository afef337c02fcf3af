#pragma once
// The administrator's commands on the database: users, the allow-list, devices,
// settings, updates, backups, the retention sweep and the audit log.

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/config.h"

namespace qa::server {

// A command line split up: words in order, --flags, command options and settings.
struct Parsed {
  std::vector<std::string> words;
  std::set<std::string> flags;
  std::map<std::string, std::string> options;
  std::map<std::string, std::string> settings;
};

struct AdminUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// nullopt when words[0] names no administrator's command; else the exit status.
std::optional<int> run_admin_command(const Parsed& p, const std::function<Config()>& configure,
                                     std::FILE* out);
const char* admin_usage();

}  // namespace qa::server
