#pragma once
// A thin SQLite connection: every statement takes its values as bound parameters.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace qa::cloud {

struct Blob {
  std::string bytes;
};
using SqlValue = std::variant<std::nullptr_t, long long, double, std::string, Blob>;
using SqlRow = std::vector<SqlValue>;

// Column readers that tolerate NULL (empty text, 0).
std::string text_of(const SqlValue& v);
long long int_of(const SqlValue& v);

class SqliteDb {
 public:
  // Opens or creates the file; throws std::runtime_error on failure.
  explicit SqliteDb(const std::string& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Fixed statements without values (the schema).
  void exec(const char* sql);
  std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params = {});
  // Returns the number of rows changed.
  long long run(std::string_view sql, const std::vector<SqlValue>& params = {});
  long long last_insert_id() const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace qa::cloud
