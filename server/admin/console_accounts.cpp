#include "server/admin/console_accounts.h"

#include <stdexcept>

#include "core/crypto.h"
#include "server/service/store.h"

namespace qa::server {
namespace {

std::string digest(const std::string& token) { return sha256_hex(token); }

ConsoleRole role_of(const SqlValue& v) {
  return parse_role(text_of(v)).value_or(ConsoleRole::viewer);
}

}  // namespace

const char* role_name(ConsoleRole role) {
  return role == ConsoleRole::administrator ? "administrator" : "viewer";
}

std::optional<ConsoleRole> parse_role(const std::string& text) {
  if (text == "administrator") return ConsoleRole::administrator;
  if (text == "viewer") return ConsoleRole::viewer;
  return std::nullopt;
}

bool acceptable_username(const std::string& name) {
  return !name.empty() && name.size() <= 64 &&
         name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-@") ==
             std::string::npos;
}

void add_console_account(Connection& db, const std::string& username, const std::string& hash,
                         ConsoleRole role) {
  if (!acceptable_username(username))
    throw std::runtime_error("a user name is 1 to 64 letters, digits or . _ - @");
  if (!db.query("SELECT 1 FROM console_accounts WHERE username = ?", {username}).empty())
    throw std::runtime_error("the administrator " + username + " exists already");
  db.run(
      "INSERT INTO console_accounts(username, password_hash, role, created_at) VALUES(?, ?, ?, ?)",
      {username, hash, std::string(role_name(role)), now_iso()});
}

std::vector<ConsoleAccountRow> list_console_accounts(Connection& db, long long now) {
  std::vector<ConsoleAccountRow> out;
  for (const auto& r : db.query("SELECT username, role, created_at, locked_until FROM "
                                "console_accounts ORDER BY username"))
    out.push_back({text_of(r[0]), role_of(r[1]), text_of(r[2]), int_of(r[3]) > now});
  return out;
}

bool set_console_password(Connection& db, const std::string& username, const std::string& hash) {
  if (db.run("UPDATE console_accounts SET password_hash = ?, failed_count = 0, locked_until = 0 "
             "WHERE username = ?",
             {hash, username}) == 0)
    return false;
  db.run("DELETE FROM console_sessions WHERE username = ?", {username});
  return true;
}

SignInResult sign_in(Connection& db, const std::string& username, const std::string& password,
                     long long now, const SignInRules& rules, const PasswordCost& cost) {
  using Outcome = SignInResult::Outcome;
  auto rows = db.query(
      "SELECT password_hash, role, failed_count, locked_until FROM console_accounts "
      "WHERE username = ?",
      {username});
  if (rows.empty()) {
    verify_nothing(cost);
    return {Outcome::wrong, std::nullopt};
  }
  long long locked_until = int_of(rows[0][3]);
  // A locked account is not even checked: guessing on during the lock gains nothing.
  if (locked_until > now) return {Outcome::locked, std::nullopt, locked_until - now};
  if (!verify_password(text_of(rows[0][0]), password)) {
    long long failures = int_of(rows[0][2]) + 1;
    bool lock = failures >= rules.max_failures;
    db.run("UPDATE console_accounts SET failed_count = ?, locked_until = ? WHERE username = ?",
           {lock ? 0LL : failures, lock ? now + rules.lock_seconds : 0LL, username});
    if (lock) return {Outcome::locked, std::nullopt, rules.lock_seconds, true};
    return {Outcome::wrong, std::nullopt};
  }
  db.run("UPDATE console_accounts SET failed_count = 0, locked_until = 0 WHERE username = ?",
         {username});
  // Sessions that ended are swept here rather than by a timer of one process.
  db.run("DELETE FROM console_sessions WHERE last_seen < ? OR created_at < ?",
         {now - rules.idle_seconds, now - rules.max_seconds});
  ConsoleSession s{random_token(32), random_token(32), username, role_of(rows[0][1])};
  db.run(
      "INSERT INTO console_sessions(token_hash, username, csrf_token, created_at, last_seen) "
      "VALUES(?, ?, ?, ?, ?)",
      {digest(s.token), username, s.csrf_token, now, now});
  return {Outcome::signed_in, s};
}

std::optional<ConsoleSession> find_session(Connection& db, const std::string& token, long long now,
                                           const SignInRules& rules) {
  if (token.size() != 64) return std::nullopt;
  auto rows = db.query(
      "SELECT s.username, s.csrf_token, s.created_at, s.last_seen, a.role FROM console_sessions s "
      "JOIN console_accounts a ON a.username = s.username WHERE s.token_hash = ?",
      {digest(token)});
  if (rows.empty()) return std::nullopt;
  long long created = int_of(rows[0][2]), last = int_of(rows[0][3]);
  if (now - last > rules.idle_seconds || now - created > rules.max_seconds) {
    end_session(db, token);
    return std::nullopt;
  }
  // Noted at most once a minute, so reading screens does not write on every call.
  if (now - last >= 60)
    db.run("UPDATE console_sessions SET last_seen = ? WHERE token_hash = ?", {now, digest(token)});
  return ConsoleSession{token, text_of(rows[0][1]), text_of(rows[0][0]), role_of(rows[0][4])};
}

void end_session(Connection& db, const std::string& token) {
  db.run("DELETE FROM console_sessions WHERE token_hash = ?", {digest(token)});
}

}  // namespace qa::server
