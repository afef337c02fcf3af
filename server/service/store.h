#pragma once
// The writes and reads that the calls, the seed and the administrator's commands share.

#include <optional>
#include <string>

#include "core/json.h"
#include "server/db/database.h"

namespace qa::server {

struct UserFields {
  std::string phone, name, position;
  std::optional<std::string> department;
};
struct DeviceFields {
  std::string phone, device_id, device_name;
  std::optional<std::string> device_type, mac_address, hostname;
};

// Insert or replace by phone / by (phone, device_id). A device gets `status`: "bound",
// or "pending" while it waits for an administrator's approval.
void store_user(Connection& db, const UserFields& user);
void store_device(Connection& db, const DeviceFields& device, const std::string& status = "bound");

// Global settings of one user; phone "" holds those of every user without own ones.
void store_settings(Connection& db, const std::string& phone, const Json& settings);
Json settings_for(Connection& db, const std::string& phone);
std::optional<Json> own_settings(Connection& db, const std::string& phone);

// One published installer per platform. `offer` holds version, update_type and any
// further members to publish; file_name must be a plain name.
void store_offer(Connection& db, const std::string& platform, const Json& offer,
                 const std::string& file_name, const std::string& bytes);
// The update object with its download address, size and SHA-256.
std::optional<Json> offer_for(Connection& db, const std::string& platform,
                              const std::string& base_url);
// Dotted versions compared part by part, numerically where both parts are numbers.
bool version_newer(const std::string& candidate, const std::string& current);
// Letters, digits, '.', '_' and '-', not starting with '.'.
bool plain_file_name(const std::string& name);

// One line of the audit log: who (an address, or "admin"), what, about whom.
void audit(Connection& db, const std::string& actor, const std::string& action,
           const std::string& phone, const std::string& device_id, const Json& detail = {});

// {"success": true} followed by the members of extra.
Json ok(const Json& extra = Json::object());
std::string now_iso();

}  // namespace qa::server
