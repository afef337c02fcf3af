#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "core/event.h"
#include "core/files.h"
#include "models/logs/request_body_cleanup.h"
#include "support/temp_dir.h"

namespace qa {
namespace {
namespace fs = std::filesystem;

// The clean-up runs once per process, so one test covers the first and the second start.
TEST(RequestBodyCleanupThread, CleansAllCandidateFoldersOnceAndReportsOnce) {
  test::TempDir dir;
  LogFolders folders{dir.path() / "log", dir.path() / "home"};
  const fs::path mac_log =
      folders.home / "Library" / "Application Support" / "WexmoorActivity" / "log";
  fs::create_directories(folders.log_dir);
  fs::create_directories(mac_log);
  const std::string filler(2 * 1024 * 1024, 'A');
  const std::string body = R"({"input":")" + filler + R"("})";
  write_file(folders.log_dir / "activity_1.json", R"({"a":1,"llm_request_body":)" + body + "}");
  write_file(folders.log_dir / "activity_2.json", R"({"a":2})");
  write_file(mac_log / "activity_3.json", R"({"a":3,"llm_request_body":)" + body + "}");

  std::mutex mu;
  std::vector<std::string> lines;
  Event reported;
  ASSERT_TRUE(start_llm_request_body_cleanup(folders, [&](const std::string& line) {
    {
      std::lock_guard lock(mu);
      lines.push_back(line);
    }
    reported.set();
  }));
  ASSERT_TRUE(reported.wait_for(std::chrono::seconds(30)));

  const fs::path later = folders.log_dir / "activity_4.json";
  write_file(later, R"({"llm_request_body":1})");
  EXPECT_FALSE(start_llm_request_body_cleanup(folders, [&](const std::string&) { FAIL(); }));
  stop_llm_request_body_cleanup();

  std::lock_guard lock(mu);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "已清理 2 条旧日志中的 LLM 请求体，释放约 4.0 MB");
  EXPECT_FALSE(
      Json::parse(*read_file(folders.log_dir / "activity_1.json")).contains("llm_request_body"));
  EXPECT_FALSE(Json::parse(*read_file(mac_log / "activity_3.json")).contains("llm_request_body"));
  EXPECT_EQ(*read_file(folders.log_dir / "activity_2.json"), R"({"a":2})");
  EXPECT_EQ(*read_file(later), R"({"llm_request_body":1})");
}

}  // namespace
}  // namespace qa
