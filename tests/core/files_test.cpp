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

}  // namespace
}  // namespace qa
