#include "core/files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/json.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

TEST(Files, AtomicWriteReplacesAndLeavesNoTemp) {
  test::TempDir dir;
  auto p = dir.path() / "a.json";
  write_file_atomic(p, "one");
  write_file_atomic(p, "two");
  EXPECT_EQ(read_file(p), "two");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.json.tmp"));
  EXPECT_FALSE(read_file(dir.path() / "missing").has_value());
  EXPECT_THROW(write_file_atomic(dir.path() / "no" / "such" / "x", "a"), std::runtime_error);
}

TEST(Files, ReadRefusesWhatIsNotAWholeRegularFile) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  EXPECT_EQ(read_file_checked(dir.path() / "folder").failure, ReadFailure::not_a_file);
  EXPECT_FALSE(read_file(dir.path() / "folder").has_value());
  EXPECT_EQ(read_file_checked(dir.path() / "missing").failure, ReadFailure::missing);
  write_file(dir.path() / "f", "12345");
  EXPECT_EQ(read_file_checked(dir.path() / "f", 4).failure, ReadFailure::too_large);
  EXPECT_EQ(read_file_checked(dir.path() / "f", 5).bytes, "12345");
}

// What a hostile or damaged data folder holds where a state file should be: the read
// neither waits (a FIFO without a writer) nor takes more than its cap (a device).
TEST(Files, ReadNeverWaitsOnAFifoAndNeverReadsADevice) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and /dev/zero are POSIX's";
#else
  test::TempDir dir;
  const auto fifo = dir.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_file_checked(fifo, 1024).failure, ReadFailure::not_a_file);
  const auto zero = dir.path() / "zero.json";
  std::filesystem::create_symlink("/dev/zero", zero);
  EXPECT_EQ(read_file_checked(zero, 1024).failure, ReadFailure::not_a_file);
  const auto to_fifo = dir.path() / "to_fifo.json";
  std::filesystem::create_symlink(fifo, to_fifo);
  EXPECT_EQ(read_file_checked(to_fifo).failure, ReadFailure::not_a_file);
#endif
}

// Every JSON file of ours is read by one rule, and a refused one is named.
TEST(Files, JsonFilesAreBoundedAndARefusedOneIsNamed) {
  test::TempDir dir;
  const auto big = dir.path() / "big.json";
  write_file(big, "{\"a\": \"" + std::string(MAX_JSON_FILE_BYTES, 'x') + "\"}");
  std::filesystem::create_directory(dir.path() / "folder.json");
  write_file(dir.path() / "ok.json", R"({"phone": "1"})");
  struct Case {
    std::string name;
    std::string problem;  // "" for none
    Json object;
  };
  const std::string base = dir.path().string();
  const Case cases[] = {
      {"big.json", "状态文件过大，已忽略：" + big.string() + "（上限 1 MiB）", Json::object()},
      {"folder.json", "状态文件不是普通文件，已忽略：" + (dir.path() / "folder.json").string(),
       Json::object()},
      {"missing.json", "", Json::object()},
      {"ok.json", "", Json{{"phone", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JsonFileRead read = read_json_file(dir.path() / c.name);
    EXPECT_EQ(read.problem.value_or(""), c.problem);
    EXPECT_EQ(read.object, c.object);
    EXPECT_EQ(read_json_object_file(dir.path() / c.name), c.object);
  }
}

// A failed save says so in Chinese and names the file it was for, not its temporary.
TEST(Files, AFailedWriteNamesTheFileForTheUser) {
  test::TempDir dir;
  const auto target = dir.path() / "missing" / "user_config.json";
  for (const auto& write : {write_file_atomic, write_file}) {
    try {
      write(target, "{}");
      ADD_FAILURE() << "wrote into a missing folder";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("无法保存文件 " + target.string() + "（", 0), 0u) << message;
    }
  }
}

// Temporary files an interrupted write left behind, and only those, go at start.
TEST(Files, StaleTemporaryFilesOfOurNamingAreRemoved) {
  test::TempDir dir;
  const auto now = std::filesystem::file_time_type::clock::now();
  const std::string ours_old = "user_config.json.b59c17fc.0.tmp";
  const std::string ours_new = "idle_buffer.json.1f.2.tmp";
  const std::string strangers[] = {"notes.tmp", "a.json.xyz.0.tmp", "a.json.1.tmp", ".1.2.tmp",
                                   "user_config.json"};
  for (const auto& name : strangers) write_file(dir.path() / name, "x");
  write_file(dir.path() / ours_old, "x");
  write_file(dir.path() / ours_new, "x");
  for (const auto& name : strangers)
    std::filesystem::last_write_time(dir.path() / name, now - std::chrono::hours(2));
  std::filesystem::last_write_time(dir.path() / ours_old, now - std::chrono::hours(2));
  std::filesystem::create_directory(dir.path() / "folder.json.1.2.tmp");

  EXPECT_EQ(remove_stale_temp_files(dir.path(), now - std::chrono::minutes(1)), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ours_old));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / ours_new));  // a write may be under way
  for (const auto& name : strangers) EXPECT_TRUE(std::filesystem::exists(dir.path() / name));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "folder.json.1.2.tmp"));
}

TEST(Files, PathWithNulIsRefusedNotCutShort) {
  test::TempDir dir;
  const std::string name = (dir.path() / "nul").string() + std::string("\0tail", 5);
  EXPECT_THROW(write_file(name, "x"), std::runtime_error);
  EXPECT_THROW(write_file_atomic(name, "x"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nul"));
  EXPECT_FALSE(read_file(name).has_value());
  EXPECT_FALSE(is_acceptable_path_text(std::string("a\0b", 3)));
  EXPECT_FALSE(
      is_acceptable_path_text("a\xff"
                              "b"));
  EXPECT_TRUE(is_acceptable_path_text("报告/周报.pdf"));
}

}  // namespace
}  // namespace qa
