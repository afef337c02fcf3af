#include "server/config.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "core/environment.h"
#include "core/text.h"

namespace qa::server {
namespace {

const std::vector<std::string> kKeys = {
    "database_url",
    "db",
    "db_connections",
    "host",
    "port",
    "cert_file",
    "key_file",
    "cert_dir",
    "public_url",
    "max_body_bytes",
    "threads",
    "queue",
    "read_timeout_sec",
    "write_timeout_sec",
    "keep_alive_sec",
    "metrics_public",
    "trust_forwarded_for",
    "registration",
    "device_binding",
    "retention_days",
    "retention_sweep_minutes",
    "rate_limit_per_address",
    "rate_limit_per_device",
    "test_hooks",
    "console_dir",
    "console_origins",
    "log_requests",
};

[[noreturn]] void bad(const std::string& key, const std::string& why) {
  throw std::runtime_error("configuration " + key + ": " + why);
}

long long whole(const std::string& key, const Json& v, long long min, long long max) {
  std::optional<long long> n;
  if (v.is_string()) {
    n = whole_number(v);
  } else if (v.is_number_integer() || v.is_number_unsigned()) {
    n = v.get<long long>();
  }
  if (!n || *n < min || *n > max)
    bad(key, "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  return *n;
}

bool flag(const std::string& key, const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  std::string t = v.is_string() ? v.get<std::string>() : v.dump();
  if (t == "true" || t == "1" || t == "yes") return true;
  if (t == "false" || t == "0" || t == "no") return false;
  bad(key, "expected true or false");
}

std::string text(const std::string& key, const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  bad(key, "expected a text");
}

void apply(Config& c, const std::string& key, const Json& v) {
  constexpr long long big = 1LL << 40;
  if (key == "database_url")
    c.database_url = text(key, v);
  else if (key == "db")
    c.db = text(key, v);
  else if (key == "db_connections")
    c.db_connections = static_cast<std::size_t>(whole(key, v, 1, 1024));
  else if (key == "host")
    c.http.host = text(key, v);
  else if (key == "port")
    c.http.port = static_cast<int>(whole(key, v, 0, 65535));
  else if (key == "cert_file")
    c.http.cert_file = text(key, v);
  else if (key == "key_file")
    c.http.key_file = text(key, v);
  else if (key == "cert_dir")
    c.cert_dir = text(key, v);
  else if (key == "public_url")
    c.public_url = text(key, v);
  else if (key == "max_body_bytes")
    c.http.max_body = static_cast<std::size_t>(whole(key, v, 1024, big));
  else if (key == "threads")
    c.http.threads = static_cast<std::size_t>(whole(key, v, 1, 4096));
  else if (key == "queue")
    c.http.queue = static_cast<std::size_t>(whole(key, v, 1, 1 << 20));
  else if (key == "read_timeout_sec")
    c.http.read_timeout_sec = static_cast<int>(whole(key, v, 1, 3600));
  else if (key == "write_timeout_sec")
    c.http.write_timeout_sec = static_cast<int>(whole(key, v, 1, 3600));
  else if (key == "keep_alive_sec")
    c.http.keep_alive_sec = static_cast<int>(whole(key, v, 1, 3600));
  else if (key == "metrics_public")
    c.http.metrics_public = flag(key, v);
  else if (key == "trust_forwarded_for")
    c.http.trust_forwarded_for = flag(key, v);
  else if (key == "registration") {
    if (!parse_registration(text(key, v), c.policy.registration))
      bad(key, "expected open, closed or allow_list");
  } else if (key == "device_binding") {
    if (!parse_binding(text(key, v), c.policy.binding)) bad(key, "expected open or approval");
  } else if (key == "retention_days")
    c.policy.retention_days = static_cast<int>(whole(key, v, 0, 100000));
  else if (key == "retention_sweep_minutes")
    c.retention_sweep_minutes = static_cast<int>(whole(key, v, 1, 100000));
  else if (key == "rate_limit_per_address")
    c.rate_limit_per_address = static_cast<double>(whole(key, v, 0, big));
  else if (key == "rate_limit_per_device")
    c.rate_limit_per_device = static_cast<double>(whole(key, v, 0, big));
  else if (key == "test_hooks")
    c.policy.test_hooks = flag(key, v);
  else if (key == "console_dir")
    c.console_dir = text(key, v);
  else if (key == "console_origins") {
    c.console_origins.clear();
    for (const auto& o : split(text(key, v), ','))
      if (!trim(o).empty()) c.console_origins.push_back(trim(o));
  } else if (key == "log_requests")
    c.http.log_requests = flag(key, v);
  else
    bad(key, "unknown setting");
}

}  // namespace

const std::vector<std::string>& config_keys() { return kKeys; }

Config load_config(const Json& file, const std::map<std::string, std::string>& environment,
                   const std::map<std::string, std::string>& command_line) {
  Config c;
  if (!file.is_null() && !file.is_object())
    throw std::runtime_error("the config file must hold a JSON object");
  if (file.is_object())
    for (const auto& [key, value] : file.items()) apply(c, key, value);
  for (const auto& [key, value] : environment) apply(c, key, Json(value));
  for (const auto& [key, value] : command_line) apply(c, key, Json(value));
  if (c.policy.test_hooks && !is_loopback_host(c.http.host))
    throw std::runtime_error("configuration test_hooks: only on a loopback address");
  return c;
}

std::map<std::string, std::string> environment_settings() {
  std::map<std::string, std::string> out;
  for (const auto& key : kKeys) {
    std::string name = "QUINDLE_SERVER_" + key;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    if (auto value = environment_text(name.c_str())) out[key] = *value;
  }
  return out;
}

}  // namespace qa::server
