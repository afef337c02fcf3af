#pragma once
// A fresh database for one test on each backend: a SQLite file in a temp folder, or a
// schema of its own in the PostgreSQL database that QA_TEST_POSTGRES names (a libpq
// connection string; .ci/run starts a throwaway cluster and sets it).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/crypto.h"
#include "core/environment.h"
#include "core/text.h"
#include "server/db/migrations.h"
#include "server/db/open_database.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace qa::test {

inline std::string postgres_conninfo() { return environment_text("QA_TEST_POSTGRES").value_or(""); }

// The backends to run a suite on; PostgreSQL always, so that a missing one shows as a
// skip rather than vanish.
inline std::vector<std::string> server_backends() { return {"sqlite", "postgres"}; }

class TestDatabase {
 public:
  // Skips the test (returns with skipped() true) when the backend is not available.
  explicit TestDatabase(const std::string& backend) : backend_(backend) {
    if (backend == "sqlite") {
      db_file_ = (dir_.path() / "server.db").string();
      return;
    }
#ifndef QA_SERVER_POSTGRES
    skip_reason_ = "PostgreSQL: this build of the server has none (libpq was not found)";
#else
    if (postgres_conninfo().empty()) {
      skip_reason_ =
          "PostgreSQL: QA_TEST_POSTGRES is not set (a libpq connection string; .ci/run sets it)";
      return;
    }
    schema_ = "t_" + hex_lower(random_bytes(8));
    auto admin = server::open_database(postgres_conninfo(), "", 1);
    admin->with_connection(
        [&](server::Connection& c) { c.exec_script("CREATE SCHEMA " + schema_); });
    database_url_ = postgres_conninfo() + " options='-csearch_path=" + schema_ + "'";
#endif
  }
  ~TestDatabase() {
    if (schema_.empty()) return;
    try {
      auto admin = server::open_database(postgres_conninfo(), "", 1);
      admin->with_connection(
          [&](server::Connection& c) { c.exec_script("DROP SCHEMA " + schema_ + " CASCADE"); });
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping the test schema: " << e.what();
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  bool skipped() const { return !skip_reason_.empty(); }
  const std::string& skip_reason() const { return skip_reason_; }
  const std::string& backend() const { return backend_; }

  // A new pool on this database (several may be open at once, like several servers).
  std::unique_ptr<server::Database> open(std::size_t connections = 4) const {
    return server::open_database(database_url_, db_file_, connections);
  }
  std::unique_ptr<server::Database> open_migrated() const {
    auto db = open();
    server::migrate(*db);
    return db;
  }
  // The server's command-line options that name this database.
  std::vector<std::string> options() const {
    if (database_url_.empty()) return {"--db", db_file_};
    return {"--database-url", database_url_};
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  std::string backend_;
  TempDir dir_;
  std::string db_file_;
  std::string database_url_;
  std::string schema_;
  std::string skip_reason_;
};

// A suite run on each backend (server_backends()): SetUp makes a fresh database, or
// skips the test when its backend is missing. A suite's own SetUp calls this one first
// and returns at once when IsSkipped().
class BackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<TestDatabase>(GetParam());
    if (database_->skipped()) GTEST_SKIP() << database_->skip_reason();
  }
  std::unique_ptr<TestDatabase> database_;
};

// The backend's database migrated, in the time zone of the service's users (UTC+8).
class MigratedBackendTest : public BackendTest {
 protected:
  void SetUp() override {
    set_time_zone("UTC-8");
    BackendTest::SetUp();
    if (IsSkipped()) return;
    db_ = database_->open_migrated();
  }
  std::unique_ptr<server::Database> db_;
};

}  // namespace qa::test
