#include "server/db/open_database.h"

#include <stdexcept>

#include "server/db/sqlite_connection.h"
#ifdef QA_SERVER_POSTGRES
#include "server/db/postgres_connection.h"
#endif

namespace qa::server {

std::unique_ptr<Database> open_database(const std::string& database_url, const std::string& db,
                                        std::size_t max_connections) {
  if (database_url.empty()) return open_sqlite(db, max_connections);
#ifdef QA_SERVER_POSTGRES
  return open_postgres(database_url, max_connections);
#else
  throw std::runtime_error("this build of the server has no PostgreSQL support");
#endif
}

}  // namespace qa::server
