#pragma once
// What an administrator does to the service's data: users and the allow-list, devices
// and their approval, settings, update offers, backups and the audit log. The commands
// use it today, an administrator's API can later. Each change is one transaction and
// leaves a line in the audit log naming `actor`.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json.h"
#include "server/db/database.h"
#include "server/service/store.h"

namespace qa::server {

// Failures an administrator can act on (an unknown phone, a malformed file).
struct AdminError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Admin {
 public:
  Admin(Database& db, std::string actor) : db_(db), actor_(std::move(actor)) {}

  void add_user(const UserFields& user);
  // Users with phone, name, position, department, disabled, created_at, devices.
  Json list_users();
  void set_user_disabled(const std::string& phone, bool disabled);

  // Phone numbers from CSV: the first column of each row; a header row and blank lines
  // are skipped. Returns how many were new.
  long long import_allowed_phones(const std::string& csv);
  std::vector<std::string> allowed_phones();

  // Devices, of one user or all, optionally only those awaiting approval.
  Json list_devices(const std::optional<std::string>& phone, bool pending_only);
  void approve_device(const std::string& phone, const std::string& device_id);
  void unbind_device(const std::string& phone, const std::string& device_id);

  // Settings of one user, or those of everyone without own ones (phone "").
  Json get_settings(const std::string& phone);
  // Replaces the members given; a null member removes it.
  Json set_settings(const std::string& phone, const Json& changes);

  // The installer for one platform; its SHA-256 must match `sha256` (hex).
  Json publish_update(const std::string& platform, const std::string& version,
                      const std::string& file_name, const std::string& bytes,
                      const std::string& sha256, bool forced);

  // The newest entries first.
  Json audit_entries(long long limit);

 private:
  void require_user(Connection& c, const std::string& phone);
  Database& db_;
  std::string actor_;
};

// A copy of the whole database into `path` while it serves (SQLite's online backup;
// pg_dump of the server's schema for PostgreSQL), and back. database_url is "" for
// SQLite. Throws std::runtime_error on failure.
void backup_database(Database& db, const std::string& database_url, const std::string& path);
void restore_database(Database& db, const std::string& database_url, const std::string& path);

}  // namespace qa::server
