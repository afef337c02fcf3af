#include "controllers/web_recorder/detached_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace qa {
namespace {

TEST(DetachedProcess, StartsWithoutAShellAndWithoutWaiting) {
  test::TempDir dir;
  const auto marker = dir.path() / "a b;$(x)";
  // The argument reaches the program as one word, untouched by any shell.
  start_detached_process("touch", {marker.string()});
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(DetachedProcess, MissingProgramIsReported) {
  try {
    start_detached_process("no-such-program-here", {"x"});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-program-here"), std::string::npos);
  }
}

}  // namespace
}  // namespace qa
