#include "core/files.h"

#include <gtest/gtest.h>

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
