#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "core/event.h"
#include "core/files.h"
#include "models/logs/request_body_cleanup.h"
#include "support/temp_dir.h"
#include "support/time_scale.h"

namespace qa {
namespace {
namespace fs = std::filesystem;

// Two log folders, the second where the macOS program kept its files.
struct Folders {
  Folders() {
    fs::create_directories(folders.log_dir);
    fs::create_directories(mac_log);
  }
  test::TempDir dir;
  LogFolders folders{dir.path() / "log", dir.path() / "home"};
  fs::path mac_log = folders.home / "Library" / "Application Support" / "WexmoorActivity" / "log";
};

// Collects the report lines.
struct Lines {
  StatusSink sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mu);
      lines.push_back(line);
    };
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mu);
    return lines;
  }
  std::mutex mu;
  std::vector<std::string> lines;
};

std::string with_body(const std::string& fields, std::size_t body_size) {
  return "{" + fields + R"(,"llm_request_body":{"input":")" + std::string(body_size, 'A') + "\"}}";
}

TEST(RequestBodyCleanupThread, CleansAllCandidateFoldersOnceAndReportsOnce) {
  Folders f;
  write_file(f.folders.log_dir / "activity_1.json", with_body(R"("a":1)", 2 * 1024 * 1024));
  write_file(f.folders.log_dir / "activity_2.json", R"({"a":2})");
  write_file(f.mac_log / "activity_3.json", with_body(R"("a":3)", 2 * 1024 * 1024));

  Lines lines;
  Event reported;
  RequestBodyCleanup cleanup(f.folders);
  StatusSink sink = lines.sink();
  ASSERT_TRUE(cleanup.start([&](const std::string& line) {
    sink(line);
    reported.set();
  }));
  ASSERT_TRUE(reported.wait_for(test::scaled(std::chrono::seconds(30))));

  const fs::path later = f.folders.log_dir / "activity_4.json";
  write_file(later, R"({"llm_request_body":1})");
  EXPECT_FALSE(cleanup.start([&](const std::string&) { FAIL(); }));
  cleanup.stop();

  EXPECT_EQ(lines.all(),
            std::vector<std::string>{"已清理 2 条旧日志中的 LLM 请求体，释放约 4.0 MB"});
  EXPECT_FALSE(
      Json::parse(*read_file(f.folders.log_dir / "activity_1.json")).contains("llm_request_body"));
  EXPECT_FALSE(Json::parse(*read_file(f.mac_log / "activity_3.json")).contains("llm_request_body"));
  EXPECT_EQ(*read_file(f.folders.log_dir / "activity_2.json"), R"({"a":2})");
  EXPECT_EQ(*read_file(later), R"({"llm_request_body":1})");
}

// Each owner runs its own clean-up; one that finds nothing to clean says nothing.
TEST(RequestBodyCleanupThread, EachInstanceCleansOnceAndReportsOnlyWhatItCleaned) {
  Folders f;
  const fs::path file = f.folders.log_dir / "activity_1.json";
  write_file(file, with_body(R"("a":1)", 1024));
  {
    Lines lines;
    RequestBodyCleanup first(f.folders);
    ASSERT_TRUE(first.start(lines.sink()));
    first.wait();
    EXPECT_EQ(lines.all(),
              std::vector<std::string>{"已清理 1 条旧日志中的 LLM 请求体，释放约 0.0 MB"});
  }
  EXPECT_EQ(*read_file(file), dump_pretty(Json{{"a", 1}}));

  Lines lines;
  RequestBodyCleanup second(f.folders);
  ASSERT_TRUE(second.start(lines.sink()));
  second.wait();
  EXPECT_TRUE(lines.all().empty());
  EXPECT_EQ(*read_file(file), dump_pretty(Json{{"a", 1}}));
}

// Stopped before it started (an engine that ends before it runs), a clean-up touches
// nothing and reports nothing.
TEST(RequestBodyCleanupThread, StoppedCleanupLeavesFilesAndSaysNothing) {
  Folders f;
  const fs::path file = f.folders.log_dir / "activity_1.json";
  const std::string text = with_body(R"("a":1)", 1024);
  write_file(file, text);
  Lines lines;
  RequestBodyCleanup cleanup(f.folders);
  cleanup.stop();
  EXPECT_FALSE(cleanup.start(lines.sink()));
  cleanup.wait();
  EXPECT_TRUE(lines.all().empty());
  EXPECT_EQ(*read_file(file), text);
}

}  // namespace
}  // namespace qa
