// The schema's steps and the copies of a database, on each backend.

#include <gtest/gtest.h>

#include "server/admin.h"
#include "server/db/migrations.h"
#include "test_database.h"

namespace qa::test {
namespace {

using server::Access;
using server::Connection;

class StorageTest : public BackendTest {};

long long scalar(server::Database& db, const std::string& sql) {
  long long n = 0;
  db.transact(Access::read, [&](Connection& c) { n = server::int_of(c.query(sql)[0][0]); });
  return n;
}

TEST_P(StorageTest, MigratesDataOfTheFirstSchemaAndRefusesANewerOne) {
  auto db = database_->open();
  EXPECT_NE(server::schema_problem(*db), "");
  EXPECT_EQ(server::migrate(*db, 1), std::vector<int>{1});
  // What a first-version server wrote.
  db->transact(Access::write, [](Connection& c) {
    c.run(
        "INSERT INTO users(phone, name, position, created_at) VALUES('13800000000', '张三', '', "
        "'x')",
        {});
    c.run("INSERT INTO devices(phone, device_id, bound_at) VALUES('13800000000', 'd1', 'x')", {});
    c.run(
        "INSERT INTO activity_logs(user_phone, device_id, recorded_at, log_date, log_hour, "
        "has_usage, input_tokens, output_tokens, total_tokens, record, saved_at) "
        "VALUES('13800000000', 'd1', '2025-03-01T09:00:00', '2025-03-01', 9, 0, 0, 0, 0, '{}', "
        "'x')",
        {});
  });
  EXPECT_NE(server::schema_problem(*db).find("migrate"), std::string::npos);

  EXPECT_EQ(server::migrate(*db), (std::vector<int>{2, 3}));
  EXPECT_EQ(server::schema_problem(*db), "");
  EXPECT_EQ(server::migrate(*db), std::vector<int>{});
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM activity_logs"), 1);
  EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM devices WHERE status = 'bound'"), 1);
  EXPECT_EQ(scalar(*db, "SELECT disabled FROM users"), 0);

  db->transact(Access::write,
               [](Connection& c) { c.run("INSERT INTO schema_version(version) VALUES(99)", {}); });
  EXPECT_NE(server::schema_problem(*db).find("newer"), std::string::npos);
  EXPECT_THROW(server::migrate(*db), std::runtime_error);
}

TEST_P(StorageTest, AFailedStepChangesNothing) {
  auto db = database_->open();
  server::migrate(*db, 1);
  // A table the second step means to create is there already: the step fails whole.
  db->transact(Access::write, [](Connection& c) { c.run("CREATE TABLE audit_log(x TEXT)", {}); });
  EXPECT_THROW(server::migrate(*db), std::runtime_error);
  EXPECT_EQ(server::schema_version(*db), 1);
  EXPECT_THROW(scalar(*db, "SELECT COUNT(*) FROM allowed_phones"), std::runtime_error);
}

TEST_P(StorageTest, ABackupRestoresWhatItHeld) {
  auto db = database_->open_migrated();
  server::Admin admin(*db, "admin");
  admin.add_user({"13800000000", "张三", "工程师", std::nullopt});
  auto file = (database_->dir() / "backup.bin").string();
  auto url = database_->options()[0] == "--db" ? std::string() : database_->options()[1];
  server::backup_database(*db, url, file);

  admin.add_user({"13800000001", "李四", "测试", std::nullopt});
  admin.set_user_disabled("13800000000", true);
  ASSERT_EQ(admin.list_users().size(), 2u);

  server::restore_database(*db, url, file);
  auto again = database_->open();
  Json users = server::Admin(*again, "admin").list_users();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["name"], "张三");
  EXPECT_EQ(users[0]["disabled"], false);
  EXPECT_EQ(server::schema_problem(*again), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::ValuesIn(server_backends()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qa::test
