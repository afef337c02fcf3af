// quindle_server serve [--migrate] [--seed FILE]   serve the cloud protocol
// quindle_server migrate                           bring the schema to this version
// Every command takes --config FILE (or QUINDLE_SERVER_CONFIG) and any setting as
// --key value (see config.h); the administrator's commands are in admin_commands.cpp.

#include "server/cli.h"

#include <exception>
#include <map>
#include <optional>
#include <stdexcept>

#include "common/stop_request.h"
#include "common/tls_files.h"
#include "core/environment.h"
#include "core/event.h"
#include "core/files.h"
#include "core/owned_threads.h"
#include "server/admin/console_entry.h"
#include "server/admin_commands.h"
#include "server/config.h"
#include "server/db/migrations.h"
#include "server/db/open_database.h"
#include "server/http/http_front.h"
#include "server/service/cloud_service.h"
#include "server/service/retention.h"

namespace qa::server {
namespace {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options that are flags, and those that belong to commands rather than the config.
const std::vector<std::string> kFlags = {"migrate", "forced", "pending"};
const std::vector<std::string> kCommandOptions = {"config",     "seed",     "phone", "position",
                                                  "department", "platform", "file",  "version",
                                                  "sha256",     "to",       "limit", "role"};

bool listed(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      p.words.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    for (auto& ch : name)
      if (ch == '-') ch = '_';
    if (listed(kFlags, name)) {
      p.flags.insert(name);
      continue;
    }
    bool command_option = listed(kCommandOptions, name);
    if (!command_option && !listed(config_keys(), name)) throw UsageError("unknown option " + a);
    if (i + 1 >= args.size()) throw UsageError("missing value for " + a);
    (command_option ? p.options : p.settings)[name] = args[++i];
  }
  return p;
}

Config configure(const Parsed& p) {
  Json file;
  std::string path;
  if (auto it = p.options.find("config"); it != p.options.end()) {
    path = it->second;
  } else if (auto env = environment_text("QUINDLE_SERVER_CONFIG")) {
    path = *env;
  }
  if (!path.empty()) {
    auto text = read_file(path);
    if (!text) throw std::runtime_error("cannot read the config file " + path);
    auto json = parse_json(*text);
    if (!json) throw std::runtime_error("the config file is not valid JSON: " + path);
    file = *json;
  }
  return load_config(file, environment_settings(), p.settings);
}

void seed_from(CloudService& service, const std::string& path) {
  auto text = read_file(path);
  if (!text) throw std::runtime_error("cannot read the seed file " + path);
  auto json = parse_json(*text);
  if (!json) throw std::runtime_error("the seed file is not valid JSON: " + path);
  service.apply_seed(*json, std::filesystem::path(path).parent_path());
}

int serve(const Parsed& p, std::FILE* out) {
  tools::StopRequest stop_request;  // before any thread
  Config config = configure(p);
  EventLog log(stderr);
  auto db = open_database(config.database_url, config.db, config.db_connections);
  if (p.flags.count("migrate")) migrate(*db);
  if (std::string problem = schema_problem(*db); !problem.empty())
    throw std::runtime_error("refusing to serve: " + problem);
  if (!config.cert_dir.empty() && config.http.cert_file.empty()) {
    auto tls = net::ensure_tls_files(config.cert_dir);
    config.http.cert_file = tls.server_cert;
    config.http.key_file = tls.server_key;
  }
  Metrics metrics;
  HttpFront front(config.http, metrics, log);
  std::string base = config.public_url.empty() ? front.origin() + "/api" : config.public_url;
  RateLimiter per_address(SystemClock::instance(), config.rate_limit_per_address);
  RateLimiter per_device(SystemClock::instance(), config.rate_limit_per_device);
  CloudService service(*db, config.policy, base, per_address, per_device);
  auto console = make_console_handler(*db, config);
  if (auto seed = p.options.find("seed"); seed != p.options.end()) seed_from(service, seed->second);

  Event stopping;
  OwnedThreads threads;
  threads.start("http-listen", [&] {
    front.serve({[&](const CallRequest& r) { return service.handle(r); },
                 [&] {
                   try {
                     db->transact(Access::read, [](Connection& c) { c.query("SELECT 1"); });
                     return true;
                   } catch (const std::exception&) {
                     return false;
                   }
                 },
                 console});
  });
  if (config.policy.retention_days > 0) {
    threads.start("retention", [&] {
      auto every = std::chrono::minutes(config.retention_sweep_minutes);
      do {
        try {
          auto r =
              sweep_retention(*db, config.policy.retention_days, SystemClock::instance().now());
          log.write("info", "retention_sweep",
                    {{"records", r.records},
                     {"device_reports", r.device_reports},
                     {"idle_days", r.idle_days},
                     {"summaries", r.summaries}});
        } catch (const std::exception& e) {
          log.write("error", "retention_sweep", {{"error", e.what()}});
        }
      } while (!stopping.wait_for(every));
    });
  }
  log.write("info", "listening", {{"url", front.origin() + "/api"}, {"public_url", base}});
  std::fprintf(out, "listening %s/api\n", front.origin().c_str());
  std::fflush(out);
  stop_request.wait();
  stopping.set();
  front.stop();
  threads.join_all();
  log.write("info", "stopped");
  return 0;
}

int run_migrate(const Parsed& p, std::FILE* out) {
  Config config = configure(p);
  auto db = open_database(config.database_url, config.db, 1);
  int target = -1;
  if (auto to = p.options.find("to"); to != p.options.end()) {
    auto n = whole_number(Json(to->second));
    if (!n || *n < 1 || *n > latest_schema_version())
      throw UsageError("--to: not a schema version");
    target = static_cast<int>(*n);
  }
  auto applied = migrate(*db, target);
  for (int v : applied)
    std::fprintf(out, "applied %d: %s\n", v, migrations()[static_cast<std::size_t>(v - 1)].what);
  std::fprintf(out, "schema version %d\n", schema_version(*db));
  return 0;
}

const char* kUsage =
    "usage: quindle_server COMMAND [--config FILE] [--SETTING VALUE ...]\n"
    "  serve [--migrate] [--seed FILE]\n"
    "  migrate [--to VERSION]\n";

}  // namespace

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  try {
    Parsed p = parse(args);
    if (p.words.empty()) throw UsageError("missing command");
    std::string command = p.words[0];
    if (command == "serve") return serve(p, out);
    if (command == "migrate") return run_migrate(p, out);
    if (auto status = run_console_command(
            p, [&] { return configure(p); }, stdin, out))
      return *status;
    if (auto status = run_admin_command(
            p, [&] { return configure(p); }, out))
      return *status;
    throw UsageError("unknown command " + command);
  } catch (const UsageError& e) {
    std::fprintf(err, "quindle_server: %s\n%s%s%s", e.what(), kUsage, admin_usage(),
                 console_usage());
    return 2;
  } catch (const AdminUsageError& e) {
    std::fprintf(err, "quindle_server: %s\n%s%s%s", e.what(), kUsage, admin_usage(),
                 console_usage());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(err, "quindle_server: %s\n", e.what());
    return 1;
  }
}

}  // namespace qa::server
