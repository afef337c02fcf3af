#include "server/admin.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/crypto.h"
#include "core/text.h"
#include "server/db/sqlite_connection.h"
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace qa::server {
namespace {

bool phone_like(const std::string& s) {
  return !s.empty() && s.size() <= 32 && s.find_first_not_of("+0123456789-") == std::string::npos;
}

std::string trim_cell(std::string cell) {
  cell = trim(cell);
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
    cell = cell.substr(1, cell.size() - 2);
  // A UTF-8 byte-order mark from a spreadsheet's export.
  if (cell.rfind("\xEF\xBB\xBF", 0) == 0) cell = cell.substr(3);
  return trim(cell);
}

}  // namespace

void Admin::require_user(Connection& c, const std::string& phone) {
  if (c.query("SELECT 1 FROM users WHERE phone = ?", {phone}).empty())
    throw AdminError("no user with phone " + phone);
}

void Admin::add_user(const UserFields& user) {
  if (!phone_like(user.phone)) throw AdminError("not a phone number: " + user.phone);
  if (user.name.empty()) throw AdminError("a user needs a name");
  db_.transact(Access::write, [&](Connection& c) {
    store_user(c, user);
    audit(c, actor_, "user_add", user.phone, "", {{"name", user.name}});
  });
}

Json Admin::list_users() {
  Json out = Json::array();
  db_.transact(Access::read, [&](Connection& c) {
    auto rows = c.query(
        "SELECT u.phone, u.name, u.position, u.department, u.disabled, u.created_at, "
        "(SELECT COUNT(*) FROM devices d WHERE d.phone = u.phone AND d.status = 'bound') "
        "FROM users u ORDER BY u.phone");
    for (const auto& r : rows)
      out.push_back({{"phone", text_of(r[0])},
                     {"name", text_of(r[1])},
                     {"position", text_of(r[2])},
                     {"department", is_null(r[3]) ? Json(nullptr) : Json(text_of(r[3]))},
                     {"disabled", int_of(r[4]) != 0},
                     {"created_at", text_of(r[5])},
                     {"devices", int_of(r[6])}});
  });
  return out;
}

void Admin::set_user_disabled(const std::string& phone, bool disabled) {
  db_.transact(Access::write, [&](Connection& c) {
    require_user(c, phone);
    c.run("UPDATE users SET disabled = ? WHERE phone = ?",
          {static_cast<long long>(disabled), phone});
    audit(c, actor_, disabled ? "user_disable" : "user_enable", phone, "");
  });
}

long long Admin::import_allowed_phones(const std::string& csv) {
  std::vector<std::string> phones;
  std::size_t line_number = 0;
  for (const auto& raw : split(csv, '\n')) {
    ++line_number;
    std::string cell = trim_cell(raw.substr(0, raw.find_first_of(",;\t")));
    if (cell.empty()) continue;
    if (!phone_like(cell)) {
      if (line_number == 1) continue;  // a header
      throw AdminError("line " + std::to_string(line_number) + ": not a phone number: " + cell);
    }
    phones.push_back(cell);
  }
  long long added = 0;
  db_.transact(Access::write, [&](Connection& c) {
    for (const auto& phone : phones)
      added += c.run(
          "INSERT INTO allowed_phones(phone, added_at) VALUES(?, ?) ON CONFLICT(phone) DO NOTHING",
          {phone, now_iso()});
    audit(c, actor_, "allow_list_import", "", "",
          {{"rows", static_cast<long long>(phones.size())}, {"added", added}});
  });
  return added;
}

std::vector<std::string> Admin::allowed_phones() {
  std::vector<std::string> out;
  db_.transact(Access::read, [&](Connection& c) {
    for (const auto& r : c.query("SELECT phone FROM allowed_phones ORDER BY phone"))
      out.push_back(text_of(r[0]));
  });
  return out;
}

Json Admin::list_devices(const std::optional<std::string>& phone, bool pending_only) {
  std::string sql =
      "SELECT phone, device_id, device_name, device_type, mac_address, hostname, bound_at, status "
      "FROM devices WHERE 1 = 1";
  std::vector<SqlValue> params;
  if (phone) {
    sql += " AND phone = ?";
    params.push_back(*phone);
  }
  if (pending_only) sql += " AND status = 'pending'";
  sql += " ORDER BY phone, bound_at";
  Json out = Json::array();
  db_.transact(Access::read, [&](Connection& c) {
    for (const auto& r : c.query(sql, params))
      out.push_back({{"phone", text_of(r[0])},
                     {"device_id", text_of(r[1])},
                     {"device_name", text_of(r[2])},
                     {"device_type", text_of(r[3])},
                     {"mac_address", text_of(r[4])},
                     {"hostname", text_of(r[5])},
                     {"bound_at", text_of(r[6])},
                     {"status", text_of(r[7])}});
  });
  return out;
}

void Admin::approve_device(const std::string& phone, const std::string& device_id) {
  db_.transact(Access::write, [&](Connection& c) {
    if (c.run("UPDATE devices SET status = 'bound', bound_at = ? WHERE phone = ? AND "
              "device_id = ? AND status = 'pending'",
              {now_iso(), phone, device_id}) == 0)
      throw AdminError("no device " + device_id + " of " + phone + " awaits approval");
    audit(c, actor_, "device_approve", phone, device_id);
  });
}

void Admin::unbind_device(const std::string& phone, const std::string& device_id) {
  db_.transact(Access::write, [&](Connection& c) {
    if (c.run("DELETE FROM devices WHERE phone = ? AND device_id = ?", {phone, device_id}) == 0)
      throw AdminError("no device " + device_id + " of " + phone);
    audit(c, actor_, "device_unbind", phone, device_id);
  });
}

Json Admin::get_settings(const std::string& phone) {
  Json out;
  db_.transact(Access::read, [&](Connection& c) {
    if (!phone.empty()) require_user(c, phone);
    out = phone.empty() ? own_settings(c, "").value_or(Json::object()) : settings_for(c, phone);
  });
  return out;
}

Json Admin::set_settings(const std::string& phone, const Json& changes) {
  if (!changes.is_object()) throw AdminError("settings must be a JSON object");
  Json out;
  db_.transact(Access::write, [&](Connection& c) {
    if (!phone.empty()) require_user(c, phone);
    Json current =
        phone.empty() ? own_settings(c, "").value_or(Json::object()) : settings_for(c, phone);
    for (const auto& [key, value] : changes.items()) {
      if (value.is_null()) {
        current.erase(key);
      } else {
        current[key] = value;
      }
    }
    store_settings(c, phone, current);
    // The key itself stays out of the log.
    Json changed = Json::array();
    for (const auto& [key, value] : changes.items()) changed.push_back(key);
    audit(c, actor_, "settings_set", phone, "", {{"keys", changed}});
    out = current;
  });
  return out;
}

Json Admin::publish_update(const std::string& platform, const std::string& version,
                           const std::string& file_name, const std::string& bytes,
                           const std::string& sha256, bool forced) {
  if (platform != "windows" && platform != "macos")
    throw AdminError("platform must be windows or macos");
  if (version.empty()) throw AdminError("a version is needed");
  if (!plain_file_name(file_name))
    throw AdminError("file name must be letters, digits, '.', '_' or '-'");
  std::string actual = sha256_hex(bytes);
  std::string wanted = sha256;
  std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  if (wanted != actual) throw AdminError("the file's SHA-256 is " + actual + ", not " + sha256);
  Json offer = {{"version", version}, {"update_type", forced ? "force" : "optional"}};
  db_.transact(Access::write, [&](Connection& c) {
    store_offer(c, platform, offer, file_name, bytes);
    audit(c, actor_, "update_publish", "", "",
          {{"platform", platform}, {"version", version}, {"sha256", actual}, {"forced", forced}});
  });
  return offer;
}

Json Admin::audit_entries(long long limit) {
  Json out = Json::array();
  db_.transact(Access::read, [&](Connection& c) {
    for (const auto& r : c.query("SELECT id, at, actor, action, phone, device_id, detail FROM "
                                 "audit_log ORDER BY id DESC LIMIT ?",
                                 {std::max(1LL, limit)}))
      out.push_back({{"id", int_of(r[0])},
                     {"at", text_of(r[1])},
                     {"actor", text_of(r[2])},
                     {"action", text_of(r[3])},
                     {"phone", text_of(r[4])},
                     {"device_id", text_of(r[5])},
                     {"detail", parse_json(text_of(r[6])).value_or(Json::object())}});
  });
  return out;
}

namespace {

// Runs one of PostgreSQL's client programs from PATH, no shell between; its messages go
// to our standard error, where the administrator reads them.
void run_pg_tool(const std::string& program, const std::vector<std::string>& args) {
#ifdef _WIN32
  (void)program;
  (void)args;
  throw std::runtime_error("PostgreSQL backups run on Linux only");
#else
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0)
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(program + " failed (see its messages above)");
#endif
}

std::string current_schema(Database& db) {
  std::string schema;
  db.with_connection(
      [&](Connection& c) { schema = text_of(c.query("SELECT current_schema()")[0][0]); });
  return schema;
}

}  // namespace

void backup_database(Database& db, const std::string& database_url, const std::string& path) {
  if (db.dialect() == Dialect::sqlite) {
    db.with_connection([&](Connection& c) { static_cast<SqliteConnection&>(c).backup_to(path); });
    return;
  }
  run_pg_tool("pg_dump", {"--format=custom", "--no-owner", "--schema=" + current_schema(db),
                          "--file=" + path, "--dbname=" + database_url});
}

void restore_database(Database& db, const std::string& database_url, const std::string& path) {
  if (db.dialect() == Dialect::sqlite) {
    db.with_connection(
        [&](Connection& c) { static_cast<SqliteConnection&>(c).restore_from(path); });
    return;
  }
  run_pg_tool("pg_restore", {"--clean", "--if-exists", "--no-owner", "--single-transaction",
                             "--dbname=" + database_url, path});
}

}  // namespace qa::server
