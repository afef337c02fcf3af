#pragma once
// SQLite behind the storage interface: one file in WAL mode, so readers do not wait
// for the writer; the online backup API copies it while it serves.

#include <memory>
#include <string>

#include "server/db/database.h"

struct sqlite3;

namespace qa::server {

class SqliteConnection : public Connection {
 public:
  // Opens or creates the file; throws std::runtime_error on failure.
  explicit SqliteConnection(const std::string& path);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  Dialect dialect() const override { return Dialect::sqlite; }
  std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params) override;
  long long run(std::string_view sql, const std::vector<SqlValue>& params) override;
  void exec_script(std::string_view sql) override;

  // Copies the whole database into `to` (or from `from`), page by page while others
  // keep writing. Throws std::runtime_error on failure.
  void backup_to(const std::string& path);
  void restore_from(const std::string& path);

 private:
  sqlite3* db_ = nullptr;
};

// A pool of connections to one file.
std::unique_ptr<Database> open_sqlite(const std::string& path, std::size_t max_connections);

}  // namespace qa::server
