// quindle_server user add PHONE NAME [--position P] [--department D] | user list |
//                user disable PHONE | user enable PHONE
// quindle_server allow import FILE.csv | allow list
// quindle_server device list [--phone P] [--pending] | device approve PHONE DEVICE_ID |
//                device unbind PHONE DEVICE_ID
// quindle_server settings get [--phone P] | settings set [--phone P] KEY=VALUE... | JSON
// quindle_server update publish --platform windows|macos --file F --version V
//                --sha256 HEX [--forced]
// quindle_server backup FILE | restore FILE | purge | audit [--limit N]

#include "server/admin_commands.h"

#include "core/files.h"
#include "server/admin.h"
#include "server/db/migrations.h"
#include "server/db/open_database.h"
#include "server/service/retention.h"

namespace qa::server {
namespace {

const std::string& word(const Parsed& p, std::size_t i, const char* what) {
  if (p.words.size() <= i) throw AdminUsageError(std::string("missing ") + what);
  return p.words[i];
}

std::optional<std::string> option(const Parsed& p, const char* name) {
  auto it = p.options.find(name);
  if (it == p.options.end()) return std::nullopt;
  return it->second;
}

std::string need_option(const Parsed& p, const char* name) {
  auto v = option(p, name);
  if (!v) throw AdminUsageError(std::string("missing --") + name);
  return *v;
}

void print(std::FILE* out, const Json& value) {
  std::string text = dump_pretty(value) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

// KEY=VALUE pairs, each VALUE as JSON when it reads as JSON, else as text; or one JSON
// object.
Json settings_changes(const Parsed& p) {
  if (p.words.size() == 3 && !p.words[2].empty() && p.words[2][0] == '{') {
    auto json = parse_json(p.words[2]);
    if (!json || !json->is_object()) throw AdminUsageError("settings: not a JSON object");
    return *json;
  }
  Json changes = Json::object();
  for (std::size_t i = 2; i < p.words.size(); ++i) {
    const std::string& pair = p.words[i];
    auto eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) throw AdminUsageError("settings: expected KEY=VALUE");
    std::string value = pair.substr(eq + 1);
    auto json = parse_json(value);
    changes[pair.substr(0, eq)] = json ? *json : Json(value);
  }
  if (changes.empty()) throw AdminUsageError("settings set: nothing to set");
  return changes;
}

int users(Admin& admin, const Parsed& p, std::FILE* out) {
  const std::string& verb = word(p, 1, "user add|list|disable|enable");
  if (verb == "list") {
    print(out, admin.list_users());
  } else if (verb == "add") {
    admin.add_user({word(p, 2, "PHONE"), word(p, 3, "NAME"), option(p, "position").value_or(""),
                    option(p, "department")});
  } else if (verb == "disable" || verb == "enable") {
    admin.set_user_disabled(word(p, 2, "PHONE"), verb == "disable");
  } else {
    throw AdminUsageError("unknown command user " + verb);
  }
  return 0;
}

int allow_list(Admin& admin, const Parsed& p, std::FILE* out) {
  const std::string& verb = word(p, 1, "allow import|list");
  if (verb == "list") {
    for (const auto& phone : admin.allowed_phones()) std::fprintf(out, "%s\n", phone.c_str());
  } else if (verb == "import") {
    const std::string& file = word(p, 2, "FILE");
    auto text = read_file(file);
    if (!text) throw std::runtime_error("cannot read " + file);
    std::fprintf(out, "added %lld\n", admin.import_allowed_phones(*text));
  } else {
    throw AdminUsageError("unknown command allow " + verb);
  }
  return 0;
}

int devices(Admin& admin, const Parsed& p, std::FILE* out) {
  const std::string& verb = word(p, 1, "device list|approve|unbind");
  if (verb == "list") {
    print(out, admin.list_devices(option(p, "phone"), p.flags.count("pending") > 0));
  } else if (verb == "approve") {
    admin.approve_device(word(p, 2, "PHONE"), word(p, 3, "DEVICE_ID"));
  } else if (verb == "unbind") {
    admin.unbind_device(word(p, 2, "PHONE"), word(p, 3, "DEVICE_ID"));
  } else {
    throw AdminUsageError("unknown command device " + verb);
  }
  return 0;
}

int settings(Admin& admin, const Parsed& p, std::FILE* out) {
  const std::string& verb = word(p, 1, "settings get|set");
  std::string phone = option(p, "phone").value_or("");
  if (verb == "get") {
    print(out, admin.get_settings(phone));
  } else if (verb == "set") {
    print(out, admin.set_settings(phone, settings_changes(p)));
  } else {
    throw AdminUsageError("unknown command settings " + verb);
  }
  return 0;
}

int publish(Admin& admin, const Parsed& p, std::FILE* out) {
  if (word(p, 1, "update publish") != "publish") throw AdminUsageError("unknown command update");
  std::filesystem::path file = need_option(p, "file");
  auto bytes = read_file(file);
  if (!bytes) throw std::runtime_error("cannot read " + file.string());
  print(out, admin.publish_update(need_option(p, "platform"), need_option(p, "version"),
                                  file.filename().string(), *bytes, need_option(p, "sha256"),
                                  p.flags.count("forced") > 0));
  return 0;
}

}  // namespace

std::optional<int> run_admin_command(const Parsed& p, const std::function<Config()>& configure,
                                     std::FILE* out) {
  static const std::set<std::string> kCommands = {
      "user", "allow", "device", "settings", "update", "backup", "restore", "purge", "audit"};
  const std::string& command = p.words.at(0);
  if (!kCommands.count(command)) return std::nullopt;
  Config config = configure();
  auto db = open_database(config.database_url, config.db, 1);
  if (command == "restore") {
    restore_database(*db, config.database_url, word(p, 1, "FILE"));
    std::fprintf(out, "restored; schema version %d\n", schema_version(*db));
    return 0;
  }
  if (std::string problem = schema_problem(*db); !problem.empty())
    throw std::runtime_error(problem);
  if (command == "backup") {
    backup_database(*db, config.database_url, word(p, 1, "FILE"));
    return 0;
  }
  if (command == "purge") {
    auto r = sweep_retention(*db, config.policy.retention_days, SystemClock::instance().now());
    std::fprintf(out, "deleted %lld records, %lld device reports, %lld idle days, %lld summaries\n",
                 r.records, r.device_reports, r.idle_days, r.summaries);
    return 0;
  }
  Admin admin(*db, "admin");
  if (command == "audit") {
    auto limit = whole_number(Json(option(p, "limit").value_or("50")));
    print(out, admin.audit_entries(limit.value_or(50)));
    return 0;
  }
  if (command == "user") return users(admin, p, out);
  if (command == "allow") return allow_list(admin, p, out);
  if (command == "device") return devices(admin, p, out);
  if (command == "settings") return settings(admin, p, out);
  return publish(admin, p, out);
}

const char* admin_usage() {
  return "  user add PHONE NAME [--position P] [--department D] | user list | user disable PHONE\n"
         "  | user enable PHONE\n"
         "  allow import FILE.csv | allow list\n"
         "  device list [--phone P] [--pending] | device approve PHONE DEVICE_ID\n"
         "  | device unbind PHONE DEVICE_ID\n"
         "  settings get [--phone P] | settings set [--phone P] KEY=VALUE... | settings set JSON\n"
         "  update publish --platform windows|macos --file F --version V --sha256 HEX [--forced]\n"
         "  backup FILE | restore FILE | purge | audit [--limit N]\n";
}

}  // namespace qa::server
