#pragma once
// The server's storage: one small interface over SQLite and PostgreSQL. Statements use
// "?" or "?N" placeholders and take every value as a bound parameter; the PostgreSQL
// connection renumbers them. Work happens in transactions on pooled connections.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qa::server {

struct Blob {
  std::string bytes;
};
using SqlValue = std::variant<std::nullptr_t, long long, double, std::string, Blob>;
using SqlRow = std::vector<SqlValue>;

// Column readers that tolerate NULL (empty text, 0) and numbers sent as text.
std::string text_of(const SqlValue& v);
long long int_of(const SqlValue& v);
bool is_null(const SqlValue& v);

enum class Dialect { sqlite, postgres };

// "?" and "?N" as "$N", outside quoted literals.
std::string numbered_placeholders(std::string_view sql);

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  virtual std::vector<SqlRow> query(std::string_view sql,
                                    const std::vector<SqlValue>& params = {}) = 0;
  // Returns the number of rows changed.
  virtual long long run(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
  // Several statements without values (schema changes).
  virtual void exec_script(std::string_view sql) = 0;
  // False once the link to the database is broken: the pool then drops the connection.
  virtual bool usable() const { return true; }
};

enum class Access { read, write };

// Connections made on demand up to a cap; a caller waits for a free one beyond it.
class Database {
 public:
  using Factory = std::function<std::unique_ptr<Connection>()>;
  Database(Dialect dialect, Factory factory, std::size_t max_connections);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Dialect dialect() const { return dialect_; }
  // Runs fn in one transaction: committed when fn returns, rolled back (and the
  // exception passed on) when it throws. Throws std::runtime_error when no connection
  // can be made.
  void transact(Access access, const std::function<void(Connection&)>& fn);
  // Runs fn on a connection outside any transaction (schema scripts, backups).
  void with_connection(const std::function<void(Connection&)>& fn);

 private:
  std::unique_ptr<Connection> take();
  void give_back(std::unique_ptr<Connection> c);

  Dialect dialect_;
  Factory factory_;
  std::size_t max_;
  std::mutex mu_;  // guards idle_ and open_
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
};

// SQL that differs between the two: the saturating sum of whole numbers.
std::string sat_sum(Dialect d, std::string_view column);

}  // namespace qa::server
