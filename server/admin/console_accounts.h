#pragma once
// The console's accounts, sign-in with lock-out, and sessions. Times are seconds since
// the epoch from the caller's clock.

#include <optional>
#include <string>
#include <vector>

#include "server/admin/password.h"
#include "server/db/database.h"

namespace qa::server {

enum class ConsoleRole { administrator, viewer };
const char* role_name(ConsoleRole role);
std::optional<ConsoleRole> parse_role(const std::string& text);

struct SignInRules {
  int max_failures = 5;           // in a row, then the account is locked
  long long lock_seconds = 900;   // for this long
  long long idle_seconds = 1800;  // a session unused this long ends
  long long max_seconds = 43200;  // and every session ends after this
};

struct ConsoleSession {
  std::string token;  // the cookie's value; the database keeps only its digest
  std::string csrf_token;
  std::string username;
  ConsoleRole role;
};

// Throws std::runtime_error when the name is taken or not acceptable.
void add_console_account(Connection& db, const std::string& username, const std::string& hash,
                         ConsoleRole role);
struct ConsoleAccountRow {
  std::string username;
  ConsoleRole role;
  std::string created_at;
  bool locked;
};
std::vector<ConsoleAccountRow> list_console_accounts(Connection& db, long long now);
// Replaces the hash, clears the lock and ends the account's sessions; false when unknown.
bool set_console_password(Connection& db, const std::string& username, const std::string& hash);

// Letters, digits, '.', '_', '-' and '@', 1 to 64 of them.
bool acceptable_username(const std::string& name);

struct SignInResult {
  enum class Outcome { signed_in, wrong, locked } outcome;
  std::optional<ConsoleSession> session;
  long long locked_for = 0;  // seconds left when locked
  bool now_locked = false;   // this failure locked the account
};
// Failures count toward the lock of an existing account; an unknown name fails the same
// way and in the time a verification takes, so names cannot be probed.
SignInResult sign_in(Connection& db, const std::string& username, const std::string& password,
                     long long now, const SignInRules& rules, const PasswordCost& cost);

// The session of this cookie value, if it is still valid; notes its use.
std::optional<ConsoleSession> find_session(Connection& db, const std::string& token, long long now,
                                           const SignInRules& rules);
void end_session(Connection& db, const std::string& token);

}  // namespace qa::server
