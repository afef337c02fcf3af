#include "core/rolling_log.h"

#include <gtest/gtest.h>

#include <ostream>

#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

TEST(RollingLogFileTest, KeepsAppendingUntilTheLimitThenStartsAfreshKeepingOneOlderFile) {
  test::TempDir dir;
  const auto file = dir.path() / "data" / "program.log";
  const auto older = dir.path() / "data" / "program.log.1";
  {
    RollingLogFile log(file, 20);
    std::ostream out(&log);
    out << "first line\n" << std::flush;
    out << "second\n";  // 18 bytes: still within
    EXPECT_EQ(read_file(file), "first line\nsecond\n");
    out << "third\n";
    EXPECT_EQ(read_file(older), "first line\nsecond\n");
    EXPECT_EQ(read_file(file), "third\n");
    out << "a line longer than the whole limit\n";
    EXPECT_EQ(read_file(older), "third\n") << "the older file is replaced";
    EXPECT_EQ(read_file(file), "a line longer than the whole limit\n");
  }
  // A later run goes on where the file is.
  RollingLogFile again(file, 100);
  std::ostream out(&again);
  out << 'x' << "y\n";
  EXPECT_EQ(read_file(file), "a line longer than the whole limit\nxy\n");
}

}  // namespace
}  // namespace qa
