#include "server/db/postgres_connection.h"

#include <libpq-fe.h>

#include <stdexcept>

namespace qa::server {
namespace {

// Type OIDs of the catalogue (pg_type.h is a server header).
constexpr Oid BOOL_OID = 16, BYTEA_OID = 17, INT8_OID = 20, INT2_OID = 21, INT4_OID = 23,
              TEXT_OID = 25, FLOAT4_OID = 700, FLOAT8_OID = 701, NUMERIC_OID = 1700;

struct ResultCloser {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

std::string from_hex_bytea(const char* text) {
  std::size_t n = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
  if (!raw) throw std::runtime_error("postgres: cannot decode bytea");
  std::string out(reinterpret_cast<const char*>(raw), n);
  PQfreemem(raw);
  return out;
}

SqlValue cell(PGresult* r, int row, int col) {
  if (PQgetisnull(r, row, col)) return nullptr;
  const char* v = PQgetvalue(r, row, col);
  switch (PQftype(r, col)) {
    case INT2_OID:
    case INT4_OID:
    case INT8_OID:
      return std::stoll(v);
    case BOOL_OID:
      return static_cast<long long>(v[0] == 't');
    case FLOAT4_OID:
    case FLOAT8_OID:
    case NUMERIC_OID:
      return std::stod(v);
    case BYTEA_OID:
      return Blob{from_hex_bytea(v)};
    default:
      return std::string(v, static_cast<std::size_t>(PQgetlength(r, row, col)));
  }
}

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(const std::string& conninfo) : pg_(PQconnectdb(conninfo.c_str())) {
    if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
      std::string message = pg_ ? PQerrorMessage(pg_) : "out of memory";
      PQfinish(pg_);
      pg_ = nullptr;
      throw std::runtime_error("cannot connect to PostgreSQL: " + message);
    }
    PQsetClientEncoding(pg_, "UTF8");
    exec_script("SET client_min_messages = warning");
  }
  ~PostgresConnection() override { PQfinish(pg_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  Dialect dialect() const override { return Dialect::postgres; }
  bool usable() const override { return PQstatus(pg_) == CONNECTION_OK; }

  std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params) override {
    Result r = execute(sql, params);
    std::vector<SqlRow> rows;
    int n = PQntuples(r.get()), m = PQnfields(r.get());
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      SqlRow row;
      row.reserve(static_cast<std::size_t>(m));
      for (int j = 0; j < m; ++j) row.push_back(cell(r.get(), i, j));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  long long run(std::string_view sql, const std::vector<SqlValue>& params) override {
    Result r = execute(sql, params);
    const char* changed = PQcmdTuples(r.get());
    return changed && *changed ? std::stoll(changed) : 0;
  }

  void exec_script(std::string_view sql) override {
    Result r(PQexec(pg_, std::string(sql).c_str()));
    check(r.get());
  }

 private:
  void check(PGresult* r) {
    auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw std::runtime_error(std::string("postgres: ") + PQerrorMessage(pg_));
  }

  Result execute(std::string_view sql, const std::vector<SqlValue>& params) {
    std::string text = numbered_placeholders(sql);
    std::size_t n = params.size();
    std::vector<Oid> types(n, 0);
    std::vector<std::string> texts(n);
    std::vector<const char*> values(n, nullptr);
    std::vector<int> lengths(n, 0), formats(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const SqlValue& v = params[i];
      if (is_null(v)) continue;
      if (const auto* b = std::get_if<Blob>(&v)) {
        types[i] = BYTEA_OID;
        formats[i] = 1;
        values[i] = b->bytes.data();
        lengths[i] = static_cast<int>(b->bytes.size());
        continue;
      }
      if (std::holds_alternative<long long>(v))
        types[i] = INT8_OID;
      else if (std::holds_alternative<double>(v))
        types[i] = FLOAT8_OID;
      else
        types[i] = TEXT_OID;
      texts[i] = text_of(v);
      values[i] = texts[i].c_str();
    }
    Result r(PQexecParams(pg_, text.c_str(), static_cast<int>(n), types.data(), values.data(),
                          lengths.data(), formats.data(), 0));
    check(r.get());
    return r;
  }

  PGconn* pg_;
};

}  // namespace

std::unique_ptr<Database> open_postgres(const std::string& conninfo, std::size_t max_connections) {
  auto db = std::make_unique<Database>(
      Dialect::postgres, [conninfo] { return std::make_unique<PostgresConnection>(conninfo); },
      max_connections);
  db->with_connection([](Connection&) {});  // fails now rather than at the first call
  return db;
}

}  // namespace qa::server
