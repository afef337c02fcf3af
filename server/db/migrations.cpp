#include "server/db/migrations.h"

#include <stdexcept>

#include "server/admin/console_schema.h"

namespace qa::server {
namespace {

const char* kStep1 = R"sql(
CREATE TABLE IF NOT EXISTS users(
  phone TEXT PRIMARY KEY, name TEXT NOT NULL, position TEXT NOT NULL, department TEXT,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices(
  phone TEXT NOT NULL, device_id TEXT NOT NULL, device_name TEXT, device_type TEXT,
  mac_address TEXT, hostname TEXT, bound_at TEXT NOT NULL, PRIMARY KEY(phone, device_id));
CREATE TABLE IF NOT EXISTS activity_logs(
  id {id}, user_phone TEXT NOT NULL, device_id TEXT NOT NULL,
  recorded_at TEXT NOT NULL, log_date TEXT NOT NULL, log_hour BIGINT NOT NULL,
  has_usage BIGINT NOT NULL, input_tokens BIGINT NOT NULL, output_tokens BIGINT NOT NULL,
  total_tokens BIGINT NOT NULL, record TEXT NOT NULL, saved_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS activity_logs_by_user ON activity_logs(user_phone, log_date);
CREATE TABLE IF NOT EXISTS open_keys(
  phone TEXT PRIMARY KEY, api_key TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS global_settings(phone TEXT PRIMARY KEY, settings TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS update_offers(
  platform TEXT PRIMARY KEY, offer TEXT NOT NULL, file_name TEXT NOT NULL,
  file_size BIGINT NOT NULL, file_hash TEXT NOT NULL, file_bytes {blob} NOT NULL);
CREATE TABLE IF NOT EXISTS device_status(
  id {id}, phone TEXT NOT NULL, device_id TEXT NOT NULL,
  client_version TEXT NOT NULL, local_config TEXT NOT NULL, reported_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS reports(
  user_phone TEXT NOT NULL, report_id TEXT NOT NULL, status TEXT, created_at TEXT NOT NULL,
  fields TEXT NOT NULL, saved_at TEXT NOT NULL, PRIMARY KEY(user_phone, report_id));
CREATE TABLE IF NOT EXISTS idle_stats(
  user_phone TEXT NOT NULL, device_id TEXT NOT NULL, work_date TEXT NOT NULL,
  total_idle_seconds BIGINT NOT NULL, idle_session_count BIGINT NOT NULL,
  sessions TEXT NOT NULL, saved_at TEXT NOT NULL, PRIMARY KEY(user_phone, device_id, work_date));
CREATE TABLE IF NOT EXISTS work_summaries(
  id {id}, user_phone TEXT NOT NULL, device_id TEXT NOT NULL,
  work_date TEXT NOT NULL, generated_at TEXT NOT NULL, fields TEXT NOT NULL)
)sql";

// Who may register and bind, what administrators did, and the indexes of the listings:
// a day of one device, a day of all of a user's devices, and the oldest days first for
// the retention sweep.
const char* kStep2 = R"sql(
ALTER TABLE users ADD COLUMN disabled BIGINT NOT NULL DEFAULT 0;
ALTER TABLE devices ADD COLUMN status TEXT NOT NULL DEFAULT 'bound';
CREATE TABLE allowed_phones(phone TEXT PRIMARY KEY, added_at TEXT NOT NULL);
CREATE TABLE audit_log(
  id {id}, at TEXT NOT NULL, actor TEXT NOT NULL, action TEXT NOT NULL,
  phone TEXT, device_id TEXT, detail TEXT NOT NULL);
DROP INDEX IF EXISTS activity_logs_by_user;
CREATE INDEX activity_logs_by_device ON activity_logs(user_phone, device_id, log_date, recorded_at, id);
CREATE INDEX activity_logs_by_user ON activity_logs(user_phone, log_date, recorded_at, id);
CREATE INDEX activity_logs_by_age ON activity_logs(log_date, id);
CREATE INDEX devices_by_mac ON devices(mac_address);
CREATE INDEX devices_by_host ON devices(hostname);
CREATE INDEX device_status_by_device ON device_status(device_id, id);
CREATE INDEX work_summaries_by_day ON work_summaries(user_phone, device_id, work_date, id);
CREATE INDEX reports_by_user ON reports(user_phone, created_at)
)sql";

const std::vector<Migration> kMigrations = {
    {1, "users, devices, records, settings, updates, reports, idle time, summaries", kStep1},
    {2, "account policy, audit log, listing indexes", kStep2},
    {3, "administrator's console: accounts and sessions", CONSOLE_SCHEMA_SQL},
};

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

bool has_table(Connection& c, const std::string& name) {
  if (c.dialect() == Dialect::sqlite)
    return !c.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name})
                .empty();
  return !c.query("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?",
                  {name})
              .empty();
}

int version_on(Connection& c) {
  if (!has_table(c, "schema_version")) return 0;
  auto rows = c.query("SELECT MAX(version) FROM schema_version");
  return rows.empty() ? 0 : static_cast<int>(int_of(rows[0][0]));
}

}  // namespace

const std::vector<Migration>& migrations() { return kMigrations; }
int latest_schema_version() { return kMigrations.back().version; }

std::vector<std::string> statements_for(Dialect d, const char* sql) {
  std::string text = sql;
  replace_all(text, "{id}",
              d == Dialect::sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY");
  replace_all(text, "{blob}", d == Dialect::sqlite ? "BLOB" : "BYTEA");
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string statement = text.substr(start, end - start);
    if (statement.find_first_not_of(" \n\t") != std::string::npos) out.push_back(statement);
    start = end + 1;
  }
  return out;
}

int schema_version(Database& db) {
  int version = 0;
  db.with_connection([&](Connection& c) { version = version_on(c); });
  return version;
}

std::vector<int> migrate(Database& db, int target) {
  if (target < 0) target = latest_schema_version();
  std::vector<int> applied;
  for (const auto& m : kMigrations) {
    if (m.version > target) break;
    bool done = false;
    db.transact(Access::write, [&](Connection& c) {
      // Two servers starting at once on one PostgreSQL database migrate one after the
      // other; SQLite's write lock does the same.
      if (c.dialect() == Dialect::postgres) c.query("SELECT pg_advisory_xact_lock(724031)");
      int current = version_on(c);
      if (current > latest_schema_version())
        throw std::runtime_error("the database is at schema version " + std::to_string(current) +
                                 ", newer than this program's " +
                                 std::to_string(latest_schema_version()));
      if (current >= m.version) return;
      for (const auto& statement : statements_for(c.dialect(), m.sql)) c.run(statement, {});
      c.run("CREATE TABLE IF NOT EXISTS schema_version(version BIGINT NOT NULL, applied_at TEXT)",
            {});
      c.run("INSERT INTO schema_version(version, applied_at) VALUES(?, CURRENT_TIMESTAMP)",
            {static_cast<long long>(m.version)});
      done = true;
    });
    if (done) applied.push_back(m.version);
  }
  return applied;
}

std::string schema_problem(Database& db) {
  int version = schema_version(db);
  int latest = latest_schema_version();
  if (version == latest) return "";
  if (version > latest)
    return "the database is at schema version " + std::to_string(version) +
           ", newer than this program (" + std::to_string(latest) +
           "): run a newer server, or restore a backup";
  return "the database is at schema version " + std::to_string(version) + ", this program needs " +
         std::to_string(latest) + ": run `quindle_server migrate` first";
}

}  // namespace qa::server
