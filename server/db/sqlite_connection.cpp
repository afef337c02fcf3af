#include "server/db/sqlite_connection.h"

#include <sqlite3.h>

#include <stdexcept>

#include "core/saturating.h"

namespace qa::server {
namespace {

struct StatementCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

Statement prepare(sqlite3* db, std::string_view sql, const std::vector<SqlValue>& params) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    fail(db, "prepare");
  Statement stmt(raw);
  for (std::size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i + 1);
    const SqlValue& v = params[i];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) {
      rc = sqlite3_bind_null(raw, index);
    } else if (const auto* n = std::get_if<long long>(&v)) {
      rc = sqlite3_bind_int64(raw, index, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(raw, index, *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      rc = sqlite3_bind_text64(raw, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      const auto& b = std::get<Blob>(v).bytes;
      rc = sqlite3_bind_blob64(raw, index, b.data(), b.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) fail(db, "bind");
  }
  return stmt;
}

SqlValue column(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return static_cast<long long>(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(s, i));
      return Blob{
          std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)))};
    }
    default:
      return nullptr;
  }
}

// SAT_SUM(x): the sum of the integers, stopping at the 64-bit limits like the
// program's own totals; SQLite's SUM fails with "integer overflow" instead.
void sat_sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* sum = static_cast<long long*>(sqlite3_aggregate_context(ctx, sizeof(long long)));
  if (sum == nullptr) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  *sum = saturating_add(*sum, sqlite3_value_int64(argv[0]));
}

void sat_sum_final(sqlite3_context* ctx) {
  auto* sum = static_cast<long long*>(sqlite3_aggregate_context(ctx, 0));
  sqlite3_result_int64(ctx, sum == nullptr ? 0 : *sum);
}

// Copies every page of one open database into another.
void copy_pages(sqlite3* to, sqlite3* from) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) fail(to, "backup");
  int rc = SQLITE_OK;
  do {
    rc = sqlite3_backup_step(b, 256);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) fail(to, "backup");
}

sqlite3* open_file(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path + ": " + message);
  }
  sqlite3_busy_timeout(db, 10000);
  return db;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path)
    : db_(open_file(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
  if (sqlite3_create_function_v2(db_, "SAT_SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 nullptr, sat_sum_step, sat_sum_final, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot set up " + path + ": " + message);
  }
  exec_script("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
}

SqliteConnection::~SqliteConnection() { sqlite3_close(db_); }

void SqliteConnection::exec_script(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sql: " + message);
  }
}

std::vector<SqlRow> SqliteConnection::query(std::string_view sql,
                                            const std::vector<SqlValue>& params) {
  Statement stmt = prepare(db_, sql, params);
  std::vector<SqlRow> rows;
  for (;;) {
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(db_, "step");
    SqlRow row;
    int n = sqlite3_column_count(stmt.get());
    for (int i = 0; i < n; ++i) row.push_back(column(stmt.get(), i));
    rows.push_back(std::move(row));
  }
  return rows;
}

long long SqliteConnection::run(std::string_view sql, const std::vector<SqlValue>& params) {
  query(sql, params);
  return sqlite3_changes64(db_);
}

namespace {

// Opens the other file, copies one way, and closes it whatever happens.
void copy_with_file(sqlite3* db, const std::string& path, bool into_file) {
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> other(
      open_file(path,
                into_file ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY),
      sqlite3_close);
  if (into_file) {
    copy_pages(other.get(), db);
  } else {
    copy_pages(db, other.get());
  }
}

}  // namespace

void SqliteConnection::backup_to(const std::string& path) { copy_with_file(db_, path, true); }

void SqliteConnection::restore_from(const std::string& path) { copy_with_file(db_, path, false); }

std::unique_ptr<Database> open_sqlite(const std::string& path, std::size_t max_connections) {
  return std::make_unique<Database>(
      Dialect::sqlite, [path] { return std::make_unique<SqliteConnection>(path); },
      max_connections);
}

}  // namespace qa::server
