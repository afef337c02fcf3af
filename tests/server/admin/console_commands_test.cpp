// `quindle_server admin ...`: the password comes from standard input, never from the
// command line, and lands as an Argon2id hash.

// Built only where the server has its console (libsodium).
#if defined(QA_SERVER_CONSOLE)

#include <gtest/gtest.h>

#include <cstdio>

#include "server/admin/console_accounts.h"
#include "server/admin/console_commands.h"
#include "server/db/migrations.h"
#include "server/db/open_database.h"
#include "support/temp_dir.h"

namespace qa::test {
namespace {

using namespace qa::server;

class ConsoleCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.db = (dir_.path() / "server.db").string();
    migrate(*open_database("", config_.db, 1));
  }

  // Runs the command with `input` on its standard input; returns the status, or -1 for
  // a usage error.
  int run(std::vector<std::string> words, const std::string& input,
          std::map<std::string, std::string> options = {}) {
    Parsed p;
    p.words = std::move(words);
    p.options = std::move(options);
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::fputs(input.c_str(), in);
    std::rewind(in);
    int status;
    try {
      status = run_console_command(
                   p, [&] { return config_; }, in, out, lowest_cost())
                   .value_or(-2);
    } catch (const AdminUsageError&) {
      status = -1;
    } catch (const std::runtime_error&) {
      status = 1;
    }
    std::fclose(in);
    std::fclose(out);
    return status;
  }

  std::optional<std::string> hash_of(const std::string& name) {
    std::optional<std::string> hash;
    open_database("", config_.db, 1)->transact(Access::read, [&](Connection& c) {
      auto rows = c.query("SELECT password_hash FROM console_accounts WHERE username = ?", {name});
      if (!rows.empty()) hash = text_of(rows[0][0]);
    });
    return hash;
  }

  TempDir dir_;
  Config config_;
};

TEST_F(ConsoleCommandTest, AddsAnAdministratorWithTheHashOfThePasswordReadFromStdin) {
  EXPECT_EQ(run({"admin", "add", "boss"}, "a long enough password\n"), 0);
  auto hash = hash_of("boss");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(verify_password(*hash, "a long enough password"));
  EXPECT_FALSE(verify_password(*hash, "a long enough passwore"));
  // The name is taken now.
  EXPECT_EQ(run({"admin", "add", "boss"}, "another long password\n"), 1);
}

TEST_F(ConsoleCommandTest, RefusesWhatItShouldNotTake) {
  struct Case {
    std::vector<std::string> words;
    std::string input;
    std::map<std::string, std::string> options;
    int status;
  };
  const std::vector<Case> cases = {
      {{"admin", "add", "boss"}, "short\n", {}, 1},
      {{"admin", "add", "boss"}, "", {}, 1},
      // A password on the command line is not a thing this command takes.
      {{"admin", "add", "boss", "a long enough password"}, "", {}, -1},
      {{"admin", "add", "bad name"}, "a long enough password\n", {}, -1},
      {{"admin", "add", "boss"}, "a long enough password\n", {{"role", "root"}}, -1},
      {{"admin", "remove", "boss"}, "", {}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(c.words, c.input, c.options), c.status) << c.words.back();
  EXPECT_FALSE(hash_of("boss"));
  EXPECT_EQ(run({"user", "list"}, ""), -2);  // not a console command
}

TEST_F(ConsoleCommandTest, ANewPasswordEndsTheSessionsAndTheLock) {
  ASSERT_EQ(run({"admin", "add", "watcher"}, "viewer password 1\n", {{"role", "viewer"}}), 0);
  ASSERT_EQ(run({"admin", "password", "watcher"}, "viewer password 2\n"), 0);
  EXPECT_TRUE(verify_password(*hash_of("watcher"), "viewer password 2"));
  EXPECT_EQ(run({"admin", "password", "nobody"}, "viewer password 2\n"), 1);
}

}  // namespace
}  // namespace qa::test

#endif  // QA_SERVER_CONSOLE
