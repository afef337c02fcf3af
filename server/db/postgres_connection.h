#pragma once
// PostgreSQL behind the storage interface, through libpq: several server processes
// can share one database. Values go as typed parameters, never into the text.

#include <memory>
#include <string>

#include "server/db/database.h"

namespace qa::server {

// A pool of connections; conninfo is a libpq connection string or URI. Throws
// std::runtime_error when the first connection fails.
std::unique_ptr<Database> open_postgres(const std::string& conninfo, std::size_t max_connections);

}  // namespace qa::server
