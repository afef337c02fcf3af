#include "models/logs/log_index.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/files.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace qa {
namespace {
namespace fs = std::filesystem;

class LogIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    test::set_time_zone("UTC-8");
    folders.home = dir.path() / "home";
    folders.log_dir = dir.path() / "data" / "log";
    fs::create_directories(folders.log_dir);
    fs::create_directories(mac_log_dir());
  }
  fs::path mac_log_dir() const {
    return folders.home / "Library" / "Application Support" / "WexmoorActivity" / "log";
  }
  void put(const fs::path& p, const std::string& text) { write_file(p, text); }

  test::TempDir dir;
  LogFolders folders;
};

TEST_F(LogIndex, CandidateFoldersAreDeduplicatedAndExpandHome) {
  EXPECT_EQ(candidate_log_dirs(folders), (std::vector<fs::path>{folders.log_dir, mac_log_dir()}));

  LogFolders mac{mac_log_dir().string() + "/", folders.home};
  EXPECT_EQ(candidate_log_dirs(mac).size(), 1u);

  LogFolders tilde{"~/data/log", folders.home};
  EXPECT_EQ(candidate_log_dirs(tilde)[0], folders.home / "data/log");
}

TEST_F(LogIndex, IteratesMatchingFilesInNameOrderPerFolder) {
  put(folders.log_dir / "activity_20250302_000000.json", "{}");
  put(folders.log_dir / "activity_20250301_000000.json", "{}");
  put(folders.log_dir / "activity_x.json.tmp", "{}");
  put(folders.log_dir / "other.json", "{}");
  // A name outside the system's narrow code page must not end the listing.
  put(folders.log_dir / fs::path(u8"截图😀.png"), "{}");
  fs::create_directories(folders.log_dir / "activity_dir.json");
  put(mac_log_dir() / "activity_20240101_000000.json", "{}");

  auto one = iter_activity_log_paths(folders.log_dir);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].filename(), "activity_20250301_000000.json");
  EXPECT_EQ(one[1].filename(), "activity_20250302_000000.json");

  auto all = iter_activity_log_paths(folders);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].filename(), "activity_20240101_000000.json");

  EXPECT_TRUE(iter_activity_log_paths(dir.path() / "missing").empty());
}

TEST_F(LogIndex, ParsesRecordedAtIntoLocalTime) {
  auto t = parse_recorded_at("2025-03-01T06:05:09.123Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(format_local(*t, "%Y-%m-%d %H:%M:%S"), "2025-03-01 14:05:09");
  auto local = parse_recorded_at("2025-03-01T14:05:09");
  ASSERT_TRUE(local);
  EXPECT_EQ(*local, *t - std::chrono::milliseconds(123));
  for (const Json& bad : {Json(""), Json("   "), Json("soon"), Json(5), Json(nullptr)}) {
    EXPECT_FALSE(parse_recorded_at(bad)) << bad.dump();
  }
}

TEST(BehaviorFromLogData, Table) {
  struct Case {
    const char* data;
    const char* description;
    const char* error;
  };
  const Case cases[] = {
      {R"({"analysis":"  写代码 \u3000","api_error":"x"})", "写代码", ""},
      {R"({"llm_skipped":1,"llm_skip_reason":" screenshot_error ","api_error":" 截图失败 "})",
       "[跳过] screenshot_error", "截图失败"},
      {R"({"llm_skipped":true,"llm_skip_reason":"r","llm_skip_note":" n "})", "[跳过] r\nn", ""},
      {R"({"llm_skipped":1,"api_error":"坏了"})", "坏了", "坏了"},
      {R"({"llm_skipped":1,"analysis":"  "})", "（本条未进行模型分析）", ""},
      {R"({"llm_skipped":0,"api_error":" 超时 "})", "[错误] 超时", "超时"},
      {R"({"api_error":5})", "（无行为描述）", ""},
      {R"({})", "（无行为描述）", ""},
  };
  for (const Case& c : cases) {
    auto [description, error] = behavior_from_log_data(Json::parse(c.data));
    EXPECT_EQ(description, c.description) << c.data;
    EXPECT_EQ(error, c.error) << c.data;
  }
}

TEST_F(LogIndex, EntryFromFile) {
  const fs::path p = folders.log_dir / "activity_20250301_140509.json";
  put(p, R"({"recorded_at":"2025-03-01T06:05:09.123Z","analysis":"a","model":"m",
             "capture_trigger":"enter_key","manual_capture":1})");
  auto e = log_entry_from_path(p);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->id, "activity_20250301_140509");
  EXPECT_EQ(e->path, p);
  EXPECT_EQ(e->display_time, "2025-03-01 14:05:09");
  EXPECT_EQ(e->day, "2025-03-01");
  EXPECT_EQ(e->analysis, "a");
  EXPECT_EQ(e->model, "m");
  EXPECT_EQ(e->trigger, "enter_key");
  EXPECT_TRUE(e->manual_capture);

  for (const char* bad : {R"([1])", R"({"analysis":"a"})", R"({"recorded_at":"x"})", "{",
                          "{\"recorded_at\":\"2025-03-01T00:00:00\",\"a\":\"\xff\"}"}) {
    put(p, bad);
    EXPECT_FALSE(log_entry_from_path(p)) << bad;
  }
  EXPECT_FALSE(log_entry_from_path(folders.log_dir / "activity_none.json"));
}

TEST_F(LogIndex, IdentifierRule) {
  for (const char* bad :
       {"", "activity_", "activity", "Activity_1", "x_activity_1", "activity_../../etc/passwd",
        "activity_a/b", "activity_a\\b", "activity_1 ", "activity_1\n", "activity_日志",
        "../activity_1", "activity_1.json/..", "activity_a:b"}) {
    EXPECT_FALSE(is_valid_log_entry_id(bad)) << bad;
  }
  for (const char* good :
       {"activity_20250301_140509", "activity_a.b-c_D", "activity_..", "activity_-"}) {
    EXPECT_TRUE(is_valid_log_entry_id(good)) << good;
  }
}

TEST_F(LogIndex, LookupRefusesPathsAndSearchesLogFolderFirst) {
  const char* record = R"({"recorded_at":"2025-03-01T14:05:09+08:00","analysis":"%s"})";
  auto with = [&](const char* analysis) {
    std::string s = record;
    return s.replace(s.find("%s"), 2, analysis);
  };
  put(folders.log_dir / "activity_1.json", with("first"));
  put(mac_log_dir() / "activity_1.json", with("second"));
  put(mac_log_dir() / "activity_2.json", with("only mac"));
  // A readable record just outside the log folder must stay out of reach.
  put(folders.log_dir.parent_path() / "activity_x.json", with("outside"));

  EXPECT_EQ(load_log_entry_by_id(folders, "activity_1")->analysis, "first");
  EXPECT_EQ(load_log_entry_by_id(folders, "activity_2")->analysis, "only mac");
  EXPECT_FALSE(load_log_entry_by_id(folders, "activity_3"));
  EXPECT_FALSE(load_log_entry_by_id(folders, "activity_../activity_x"));
  EXPECT_FALSE(load_log_entry_by_id(folders, "activity_..\\activity_x"));
  EXPECT_FALSE(load_log_entry_by_id(folders, "../activity_x"));

  // A damaged file in the first folder hides the second folder's file.
  put(folders.log_dir / "activity_1.json", "not json");
  EXPECT_FALSE(load_log_entry_by_id(folders, "activity_1"));
}

TEST(AddMonth, AcrossYearEnds) {
  EXPECT_EQ(add_month(2025, 1, -1), std::make_pair(2024, 12));
  EXPECT_EQ(add_month(2025, 12, 1), std::make_pair(2026, 1));
  EXPECT_EQ(add_month(2025, 3, -15), std::make_pair(2023, 12));
  EXPECT_EQ(add_month(2025, 3, 0), std::make_pair(2025, 3));
  EXPECT_EQ(add_month(2025, 3, 22), std::make_pair(2027, 1));
}

}  // namespace
}  // namespace qa
