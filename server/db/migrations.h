#pragma once
// The schema as numbered steps. A database records the last step applied; the server
// serves only a database at exactly the newest step, and `migrate` brings an older one
// there, one transaction per step.

#include <string>
#include <vector>

#include "server/db/database.h"

namespace qa::server {

struct Migration {
  int version;
  const char* what;
  // Statements separated by ";", with {id} for an auto-numbered key and {blob} for
  // bytes, which each dialect spells its own way.
  const char* sql;
};

const std::vector<Migration>& migrations();
int latest_schema_version();

// 0 for a fresh database. A database made before versions were recorded (the tables
// exist, the version does not) also counts as 0: step 1 adopts it.
int schema_version(Database& db);

// Applies the steps after the current one up to `target` (the newest by default).
// Returns the versions applied. Throws std::runtime_error when the database is newer
// than this program or a step fails (that step then changes nothing).
std::vector<int> migrate(Database& db, int target = -1);

// "" when the database is at the newest step, else why it cannot be served.
std::string schema_problem(Database& db);

// A migration's statements for one dialect.
std::vector<std::string> statements_for(Dialect d, const char* sql);

}  // namespace qa::server
