#include "models/logs/request_body_cleanup.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {
namespace fs = std::filesystem;

TEST(RequestBodyCleanup, RemovesOnlyTheBodyAndCountsFreedBytes) {
  test::TempDir dir;
  const fs::path a = dir.path() / "activity_a.json";
  const std::string big = std::string(5000, 'A');
  write_file(a, dump_pretty(Json{{"recorded_at", "t"},
                                 {"llm_request_body", {{"input", big}}},
                                 {"analysis", "看代码"}}));
  const auto old_size = fs::file_size(a);

  const auto result = clean_llm_request_bodies({a});
  EXPECT_EQ(result.files_cleaned, 1);
  const Json after = Json::parse(*read_file(a));
  EXPECT_EQ(after, (Json{{"recorded_at", "t"}, {"analysis", "看代码"}}));
  EXPECT_EQ(after.begin().key(), "recorded_at");
  EXPECT_EQ(*read_file(a), dump_pretty(after));
  EXPECT_EQ(result.bytes_freed, old_size - fs::file_size(a));
  EXPECT_FALSE(fs::exists(dir.path() / "activity_a.json.tmp"));
}

TEST(RequestBodyCleanup, GrowingFileAddsNothingAndBadFilesStayUntouched) {
  test::TempDir dir;
  const fs::path grows = dir.path() / "activity_grows.json";
  write_file(grows, R"({"a":[1,2,3,4,5,6,7,8,9,10,11,12],"llm_request_body":0})");
  const fs::path invalid = dir.path() / "activity_invalid.json";
  const std::string broken = R"({"llm_request_body": {"x": 1}, )";
  write_file(invalid, broken);
  const fs::path list = dir.path() / "activity_list.json";
  write_file(list, R"([{"llm_request_body":1}])");
  const fs::path bad_utf8 = dir.path() / "activity_utf8.json";
  write_file(bad_utf8, "{\"llm_request_body\":1,\"a\":\"\xff\"}");
  const fs::path without = dir.path() / "activity_without.json";
  write_file(without, R"({"a":1})");

  const auto result =
      clean_llm_request_bodies({grows, invalid, list, bad_utf8, without, dir.path() / "gone"});
  EXPECT_EQ(result.files_cleaned, 1);
  EXPECT_EQ(result.bytes_freed, 0u);
  EXPECT_FALSE(Json::parse(*read_file(grows)).contains("llm_request_body"));
  EXPECT_EQ(*read_file(invalid), broken);
  EXPECT_EQ(*read_file(list), R"([{"llm_request_body":1}])");
  EXPECT_EQ(*read_file(without), R"({"a":1})");
}

TEST(RequestBodyCleanup, FailedRewriteLeavesFileWhole) {
  test::TempDir dir;
  const fs::path a = dir.path() / "activity_a.json";
  const std::string text = R"({"llm_request_body":1})";
  write_file(a, text);
  fs::create_directory(dir.path() / "activity_a.json.tmp");  // the temporary file cannot be made
  const auto result = clean_llm_request_bodies({a});
  EXPECT_EQ(result.files_cleaned, 0);
  EXPECT_EQ(*read_file(a), text);
}

TEST(RequestBodyCleanup, ReportLine) {
  EXPECT_EQ(request_body_cleanup_report({2, 1572864}),
            "已清理 2 条旧日志中的 LLM 请求体，释放约 1.5 MB");
  EXPECT_EQ(request_body_cleanup_report({1, 1000}),
            "已清理 1 条旧日志中的 LLM 请求体，释放约 0.0 MB");
  EXPECT_EQ(request_body_cleanup_report({3, 0}), "已清理 3 条旧日志中的 LLM 请求体，释放约 0.0 MB");
}

}  // namespace
}  // namespace qa
