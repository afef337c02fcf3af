#include "cloud_standin/store.h"

#include "cloud_standin/request_fields.h"
#include "core/crypto.h"
#include "core/text.h"
#include "core/time.h"

namespace qa::cloud {
namespace {

SqlValue optional_value(const std::optional<std::string>& v) {
  return v ? SqlValue(*v) : SqlValue(nullptr);
}

}  // namespace

void create_schema(SqliteDb& db) {
  db.exec(R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS users(
  phone TEXT PRIMARY KEY, name TEXT NOT NULL, position TEXT NOT NULL, department TEXT,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices(
  phone TEXT NOT NULL, device_id TEXT NOT NULL, device_name TEXT, device_type TEXT,
  mac_address TEXT, hostname TEXT, bound_at TEXT NOT NULL, PRIMARY KEY(phone, device_id));
CREATE TABLE IF NOT EXISTS activity_logs(
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_phone TEXT NOT NULL, device_id TEXT NOT NULL,
  recorded_at TEXT NOT NULL, log_date TEXT NOT NULL, log_hour INTEGER NOT NULL,
  has_usage INTEGER NOT NULL, input_tokens INTEGER NOT NULL, output_tokens INTEGER NOT NULL,
  total_tokens INTEGER NOT NULL, record TEXT NOT NULL, saved_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS activity_logs_by_user ON activity_logs(user_phone, log_date);
CREATE TABLE IF NOT EXISTS open_keys(
  phone TEXT PRIMARY KEY, api_key TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS global_settings(phone TEXT PRIMARY KEY, settings TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS update_offers(
  platform TEXT PRIMARY KEY, offer TEXT NOT NULL, file_name TEXT NOT NULL,
  file_size INTEGER NOT NULL, file_hash TEXT NOT NULL, file_bytes BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS device_status(
  id INTEGER PRIMARY KEY AUTOINCREMENT, phone TEXT NOT NULL, device_id TEXT NOT NULL,
  client_version TEXT NOT NULL, local_config TEXT NOT NULL, reported_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS reports(
  user_phone TEXT NOT NULL, report_id TEXT NOT NULL, status TEXT, created_at TEXT NOT NULL,
  fields TEXT NOT NULL, saved_at TEXT NOT NULL, PRIMARY KEY(user_phone, report_id));
CREATE TABLE IF NOT EXISTS idle_stats(
  user_phone TEXT NOT NULL, device_id TEXT NOT NULL, work_date TEXT NOT NULL,
  total_idle_seconds INTEGER NOT NULL, idle_session_count INTEGER NOT NULL,
  sessions TEXT NOT NULL, saved_at TEXT NOT NULL, PRIMARY KEY(user_phone, device_id, work_date));
CREATE TABLE IF NOT EXISTS work_summaries(
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_phone TEXT NOT NULL, device_id TEXT NOT NULL,
  work_date TEXT NOT NULL, generated_at TEXT NOT NULL, fields TEXT NOT NULL);
)sql");
}

void store_user(SqliteDb& db, const UserFields& u) {
  db.run(
      "INSERT INTO users(phone, name, position, department, created_at) VALUES(?, ?, ?, ?, ?) "
      "ON CONFLICT(phone) DO UPDATE SET name = excluded.name, position = excluded.position, "
      "department = excluded.department",
      {u.phone, u.name, u.position, optional_value(u.department), now_iso()});
}

void store_device(SqliteDb& db, const DeviceFields& d) {
  db.run(
      "INSERT INTO devices(phone, device_id, device_name, device_type, mac_address, hostname, "
      "bound_at) VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(phone, device_id) DO UPDATE SET "
      "device_name = excluded.device_name, device_type = excluded.device_type, "
      "mac_address = excluded.mac_address, hostname = excluded.hostname, "
      "bound_at = excluded.bound_at",
      {d.phone, d.device_id, d.device_name, optional_value(d.device_type),
       optional_value(d.mac_address), optional_value(d.hostname), now_iso()});
}

void store_settings(SqliteDb& db, const std::string& phone, const Json& settings) {
  db.run(
      "INSERT INTO global_settings(phone, settings) VALUES(?, ?) "
      "ON CONFLICT(phone) DO UPDATE SET settings = excluded.settings",
      {phone, dump_compact(settings)});
}

Json settings_for(SqliteDb& db, const std::string& phone) {
  auto rows = db.query(
      "SELECT settings FROM global_settings WHERE phone IN (?, '') "
      "ORDER BY phone = '' LIMIT 1",
      {phone});
  if (rows.empty()) return Json::object();
  return parse_json(text_of(rows[0][0])).value_or(Json::object());
}

void store_offer(SqliteDb& db, const std::string& platform, const Json& offer,
                 const std::string& file_name, const std::string& bytes) {
  db.run(
      "INSERT INTO update_offers(platform, offer, file_name, file_size, file_hash, file_bytes) "
      "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(platform) DO UPDATE SET offer = excluded.offer, "
      "file_name = excluded.file_name, file_size = excluded.file_size, "
      "file_hash = excluded.file_hash, file_bytes = excluded.file_bytes",
      {platform, dump_compact(offer), file_name, static_cast<long long>(bytes.size()),
       sha256_hex(bytes), Blob{bytes}});
}

std::optional<Json> offer_for(SqliteDb& db, const std::string& platform,
                              const std::string& base_url) {
  auto rows = db.query(
      "SELECT offer, file_name, file_size, file_hash FROM update_offers WHERE platform = ?",
      {platform});
  if (rows.empty()) return std::nullopt;
  Json offer = parse_json(text_of(rows[0][0])).value_or(Json::object());
  Json update = {{"version", string_at(offer, "version")},
                 {"update_type", string_at(offer, "update_type", "optional")},
                 {"platform", platform},
                 {"download_url", base_url + "/download/" + platform + "/" + text_of(rows[0][1])},
                 {"file_size", int_of(rows[0][2])},
                 {"file_hash", text_of(rows[0][3])}};
  for (const auto& [key, value] : offer.items())
    if (!update.contains(key)) update[key] = value;
  return update;
}

bool version_newer(const std::string& candidate, const std::string& current) {
  auto a = split(candidate, '.');
  auto b = split(current, '.');
  auto number = [](const std::string& s) -> std::optional<long long> {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return std::stoll(s);
  };
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::string x = i < a.size() ? a[i] : "0";
    std::string y = i < b.size() ? b[i] : "0";
    auto nx = number(x), ny = number(y);
    if (nx && ny) {
      if (*nx != *ny) return *nx > *ny;
    } else if (x != y) {
      return x > y;
    }
  }
  return false;
}

Json ok(const Json& extra) {
  Json reply = {{"success", true}};
  for (const auto& [key, value] : extra.items()) reply[key] = value;
  return reply;
}

void require_user(SqliteDb& db, const std::string& phone) {
  if (db.query("SELECT 1 FROM users WHERE phone = ?", {phone}).empty())
    throw CallFailure(200, "用户不存在");
}

std::string now_iso() { return format_iso_local(SystemClock::instance().now()); }

}  // namespace qa::cloud
