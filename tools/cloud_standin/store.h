#pragma once
// The tables of the cloud stand-in and the writes that both the calls and the seed
// make.

#include <optional>
#include <string>

#include "cloud_standin/sqlite_db.h"
#include "core/json.h"

namespace qa::cloud {

// Creates the tables that are missing.
void create_schema(SqliteDb& db);

struct UserFields {
  std::string phone, name, position;
  std::optional<std::string> department;
};
struct DeviceFields {
  std::string phone, device_id, device_name;
  std::optional<std::string> device_type, mac_address, hostname;
};

// Insert or replace by phone / by (phone, device_id).
void store_user(SqliteDb& db, const UserFields& user);
void store_device(SqliteDb& db, const DeviceFields& device);

// Global settings of one user; phone "" holds those of every user without own ones.
void store_settings(SqliteDb& db, const std::string& phone, const Json& settings);
Json settings_for(SqliteDb& db, const std::string& phone);

// One published installer per platform. `offer` holds version, update_type and any
// further members to publish; file_name must be a plain name.
void store_offer(SqliteDb& db, const std::string& platform, const Json& offer,
                 const std::string& file_name, const std::string& bytes);
// The update object with its download address, size and SHA-256.
std::optional<Json> offer_for(SqliteDb& db, const std::string& platform,
                              const std::string& base_url);
// Dotted versions compared part by part, numerically where both parts are numbers.
bool version_newer(const std::string& candidate, const std::string& current);

// {"success": true} followed by the members of extra.
Json ok(const Json& extra = Json::object());
// Refuses the call unless the phone belongs to a registered user.
void require_user(SqliteDb& db, const std::string& phone);
std::string now_iso();

}  // namespace qa::cloud
