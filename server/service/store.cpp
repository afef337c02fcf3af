#include "server/service/store.h"

#include "core/crypto.h"
#include "core/text.h"
#include "core/time.h"

namespace qa::server {
namespace {

SqlValue optional_value(const std::optional<std::string>& v) {
  return v ? SqlValue(*v) : SqlValue(nullptr);
}

}  // namespace

void store_user(Connection& db, const UserFields& u) {
  db.run(
      "INSERT INTO users(phone, name, position, department, created_at) VALUES(?, ?, ?, ?, ?) "
      "ON CONFLICT(phone) DO UPDATE SET name = excluded.name, position = excluded.position, "
      "department = excluded.department",
      {u.phone, u.name, u.position, optional_value(u.department), now_iso()});
}

void store_device(Connection& db, const DeviceFields& d, const std::string& status) {
  db.run(
      "INSERT INTO devices(phone, device_id, device_name, device_type, mac_address, hostname, "
      "bound_at, status) VALUES(?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(phone, device_id) DO UPDATE "
      "SET device_name = excluded.device_name, device_type = excluded.device_type, "
      "mac_address = excluded.mac_address, hostname = excluded.hostname, "
      "bound_at = excluded.bound_at, status = excluded.status",
      {d.phone, d.device_id, d.device_name, optional_value(d.device_type),
       optional_value(d.mac_address), optional_value(d.hostname), now_iso(), status});
}

void store_settings(Connection& db, const std::string& phone, const Json& settings) {
  db.run(
      "INSERT INTO global_settings(phone, settings) VALUES(?, ?) "
      "ON CONFLICT(phone) DO UPDATE SET settings = excluded.settings",
      {phone, dump_compact(settings)});
}

std::optional<Json> own_settings(Connection& db, const std::string& phone) {
  auto rows = db.query("SELECT settings FROM global_settings WHERE phone = ?", {phone});
  if (rows.empty()) return std::nullopt;
  return parse_json(text_of(rows[0][0])).value_or(Json::object());
}

Json settings_for(Connection& db, const std::string& phone) {
  if (auto own = own_settings(db, phone)) return *own;
  return own_settings(db, "").value_or(Json::object());
}

void store_offer(Connection& db, const std::string& platform, const Json& offer,
                 const std::string& file_name, const std::string& bytes) {
  db.run(
      "INSERT INTO update_offers(platform, offer, file_name, file_size, file_hash, file_bytes) "
      "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(platform) DO UPDATE SET offer = excluded.offer, "
      "file_name = excluded.file_name, file_size = excluded.file_size, "
      "file_hash = excluded.file_hash, file_bytes = excluded.file_bytes",
      {platform, dump_compact(offer), file_name, static_cast<long long>(bytes.size()),
       sha256_hex(bytes), Blob{bytes}});
}

std::optional<Json> offer_for(Connection& db, const std::string& platform,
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

bool plain_file_name(const std::string& name) {
  return !name.empty() && name[0] != '.' &&
         name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
             "0123456789._-") == std::string::npos;
}

void audit(Connection& db, const std::string& actor, const std::string& action,
           const std::string& phone, const std::string& device_id, const Json& detail) {
  db.run(
      "INSERT INTO audit_log(at, actor, action, phone, device_id, detail) VALUES(?, ?, ?, ?, ?, ?)",
      {now_iso(), actor, action, phone, device_id,
       dump_compact(detail.is_null() ? Json::object() : detail)});
}

Json ok(const Json& extra) {
  Json reply = {{"success", true}};
  for (const auto& [key, value] : extra.items()) reply[key] = value;
  return reply;
}

std::string now_iso() { return format_iso_local(SystemClock::instance().now()); }

}  // namespace qa::server
