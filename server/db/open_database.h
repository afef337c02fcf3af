#pragma once
// The configured database: PostgreSQL for a connection string, else the SQLite file.

#include <memory>
#include <string>

#include "server/db/database.h"

namespace qa::server {

// Throws std::runtime_error when PostgreSQL is asked for and this build has none.
std::unique_ptr<Database> open_database(const std::string& database_url, const std::string& db,
                                        std::size_t max_connections);

}  // namespace qa::server
