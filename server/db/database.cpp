#include "server/db/database.h"

#include <charconv>
#include <stdexcept>

namespace qa::server {

std::string text_of(const SqlValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* b = std::get_if<Blob>(&v)) return b->bytes;
  if (const auto* n = std::get_if<long long>(&v)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return "";
}

long long int_of(const SqlValue& v) {
  if (const auto* n = std::get_if<long long>(&v)) return *n;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<long long>(*d);
  if (const auto* s = std::get_if<std::string>(&v)) {
    long long out = 0;
    std::from_chars(s->data(), s->data() + s->size(), out);
    return out;
  }
  return 0;
}

bool is_null(const SqlValue& v) { return std::holds_alternative<std::nullptr_t>(v); }

std::string numbered_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 1;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char ch = sql[i];
    if (quote) {
      out += ch;
      if (ch == quote) quote = 0;
      continue;
    }
    if (ch == '\'' || ch == '"') {
      quote = ch;
      out += ch;
      continue;
    }
    if (ch != '?') {
      out += ch;
      continue;
    }
    std::size_t j = i + 1;
    while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') ++j;
    out += '$';
    if (j > i + 1) {
      out.append(sql.substr(i + 1, j - i - 1));
      i = j - 1;
    } else {
      out += std::to_string(next++);
    }
  }
  return out;
}

std::string sat_sum(Dialect d, std::string_view column) {
  std::string c(column);
  if (d == Dialect::sqlite) return "SAT_SUM(" + c + ")";
  return "GREATEST(LEAST(COALESCE(SUM(" + c +
         "), 0), 9223372036854775807), -9223372036854775808)::BIGINT";
}

Database::Database(Dialect dialect, Factory factory, std::size_t max_connections)
    : dialect_(dialect),
      factory_(std::move(factory)),
      max_(max_connections ? max_connections : 1) {}

Database::~Database() = default;

std::unique_ptr<Connection> Database::take() {
  {
    std::unique_lock lock(mu_);
    freed_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    ++open_;
  }
  try {
    return factory_();
  } catch (...) {
    std::lock_guard lock(mu_);
    --open_;
    freed_.notify_one();
    throw;
  }
}

void Database::give_back(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mu_);
  if (c && c->usable()) {
    idle_.push_back(std::move(c));
  } else {
    --open_;
  }
  freed_.notify_one();
}

void Database::with_connection(const std::function<void(Connection&)>& fn) {
  auto c = take();
  try {
    fn(*c);
  } catch (...) {
    give_back(std::move(c));
    throw;
  }
  give_back(std::move(c));
}

void Database::transact(Access access, const std::function<void(Connection&)>& fn) {
  with_connection([&](Connection& c) {
    // A writer takes SQLite's write lock at once: upgrading a read later can fail with
    // "database is locked" however long it waits.
    c.run(access == Access::write && dialect_ == Dialect::sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
      fn(c);
      c.run("COMMIT");
    } catch (...) {
      if (c.usable()) {
        try {
          c.run("ROLLBACK");
        } catch (const std::exception&) {
          // The original failure is the one worth reporting.
        }
      }
      throw;
    }
  });
}

}  // namespace qa::server
