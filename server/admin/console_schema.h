#pragma once
// The tables of the administrator's console: its accounts and their sessions. Sessions
// live in the database, so every server process behind a load balancer knows them.

namespace qa::server {

inline constexpr const char* CONSOLE_SCHEMA_SQL = R"sql(
CREATE TABLE console_accounts(
  username TEXT PRIMARY KEY, password_hash TEXT NOT NULL, role TEXT NOT NULL,
  failed_count BIGINT NOT NULL DEFAULT 0, locked_until BIGINT NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE TABLE console_sessions(
  token_hash TEXT PRIMARY KEY, username TEXT NOT NULL, csrf_token TEXT NOT NULL,
  created_at BIGINT NOT NULL, last_seen BIGINT NOT NULL);
CREATE INDEX console_sessions_by_user ON console_sessions(username)
)sql";

}  // namespace qa::server
