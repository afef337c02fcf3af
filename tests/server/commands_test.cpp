// The administrator's commands of the built server, run as a real process on each
// backend.

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/files.h"
#include "support/child_process.h"
#include "support/standin_process.h"
#include "test_database.h"

namespace qa::test {
namespace {

struct Ran {
  int status = -1;
  std::string out;
};

Ran run_server(const std::vector<std::string>& args) {
  Pipe pipe = make_pipe();
  Child child;
  try {
    child = start_child(server_program(), args, pipe.write);
  } catch (...) {
    close_pipe_end(pipe.read);
    close_pipe_end(pipe.write);
    throw;
  }
  close_pipe_end(pipe.write);
  Ran r;
  char buf[4096];
  for (long n; (n = read_pipe(pipe.read, buf, sizeof buf)) > 0;)
    r.out.append(buf, static_cast<std::size_t>(n));
  close_pipe_end(pipe.read);
  r.status = wait_child(child, std::chrono::minutes(5)).value_or(-1);
  return r;
}

class CommandsTest : public BackendTest {
 protected:
  Ran server(std::vector<std::string> args) {
    for (const auto& o : database_->options()) args.push_back(o);
    return run_server(args);
  }
  Json json_of(const std::vector<std::string>& args) {
    Ran r = server(args);
    EXPECT_EQ(r.status, 0) << r.out;
    return parse_json(r.out).value_or(Json());
  }
  std::string file(const std::string& name, const std::string& content) {
    auto path = database_->dir() / name;
    write_file(path, content);
    return path.string();
  }
};

TEST_P(CommandsTest, ManageUsersSettingsAndUpdatesOnAMigratedDatabase) {
  EXPECT_EQ(server({"user", "list"}).status, 1);  // not migrated yet
  Ran migrate = server({"migrate"});
  EXPECT_EQ(migrate.status, 0);
  EXPECT_NE(migrate.out.find("applied 2"), std::string::npos) << migrate.out;
  EXPECT_EQ(server({"migrate"}).out, "schema version 3\n");

  EXPECT_EQ(server({"user", "add", "13800000000", "张三", "--department", "研发部"}).status, 0);
  EXPECT_EQ(server({"user", "add", "1; DROP TABLE users", "某人"}).status, 1);
  EXPECT_EQ(server({"user", "disable", "13800000000"}).status, 0);
  EXPECT_EQ(server({"user", "disable", "13999999999"}).status, 1);
  Json users = json_of({"user", "list"});
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["department"], "研发部");
  EXPECT_EQ(users[0]["disabled"], true);

  EXPECT_EQ(
      server({"allow", "import", file("phones.csv", "手机号\n13800000001\n13800000002,乙\n")}).out,
      "added 2\n");
  EXPECT_EQ(server({"allow", "import", file("bad.csv", "13800000001\nnot-a-phone\n")}).status, 1);

  Json set = json_of({"settings", "set", "interval_sec=90", "analysis_prompt=描述屏幕"});
  EXPECT_EQ(set["interval_sec"], 90);
  EXPECT_EQ(json_of({"settings", "get"})["analysis_prompt"], "描述屏幕");

  std::string installer = file("setup-1.3.0.exe", "installer bytes");
  EXPECT_EQ(server({"update", "publish", "--platform", "windows", "--file", installer, "--version",
                    "1.3.0", "--sha256", std::string(64, 'a')})
                .status,
            1);
  Json offer =
      json_of({"update", "publish", "--platform", "windows", "--file", installer, "--version",
               "1.3.0", "--sha256", sha256_hex("installer bytes"), "--forced"});
  EXPECT_EQ(offer["update_type"], "force");

  std::vector<std::string> actions;
  for (const auto& e : json_of({"audit", "--limit", "3"})) actions.push_back(e["action"]);
  EXPECT_EQ(actions,
            (std::vector<std::string>{"update_publish", "settings_set", "allow_list_import"}));
  EXPECT_EQ(server({"user", "frobnicate"}).status, 2);
}

TEST_P(CommandsTest, ABackupOfAServingDatabaseRestoresIt) {
  StandinOptions options;
  options.seed = Json::parse(R"({"users": [{"phone": "13800000000", "name": "张三"}]})");
  Standins running(options, database_->options());
  std::string backup = (database_->dir() / "backup.bin").string();
  Ran made = server({"backup", backup});
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(server({"user", "add", "13800000001", "李四"}).status, 0);
  ASSERT_EQ(json_of({"user", "list"}).size(), 2u);

  Ran restored = server({"restore", backup});
  EXPECT_EQ(restored.status, 0) << restored.out;
  Json users = json_of({"user", "list"});
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["name"], "张三");
}

INSTANTIATE_TEST_SUITE_P(Backends, CommandsTest, ::testing::ValuesIn(server_backends()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qa::test
