#include "models/reports/report_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "core/text.h"
#include "models/reports/scripted_report_cloud.h"

namespace qa {
namespace {

Json record(const std::string& recorded_at, const std::string& analysis = "做事") {
  return Json{{"recorded_at", recorded_at}, {"analysis", analysis}};
}

std::string two(int v) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", v);
  return digits;
}

// n records of one day, one per minute from 09:00.
std::vector<Json> day_records(const std::string& day, int n, int first_hour = 9) {
  std::vector<Json> out;
  for (int i = 0; i < n; ++i) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "T%02d:%02d:00", first_hour + i / 60, i % 60);
    const std::string number = std::to_string(i);
    out.push_back(record(day + clock, "r" + number));
  }
  return out;
}

TEST(ReportLogs, SamplePositions) {
  std::vector<std::size_t> p31 = sample_positions(31, 30);
  std::vector<std::size_t> want31;
  for (std::size_t i = 0; i <= 28; ++i) want31.push_back(i);
  want31.push_back(30);
  EXPECT_EQ(p31, want31);

  std::vector<std::size_t> want60;
  for (std::size_t i = 0; i <= 56; i += 2) want60.push_back(i);
  want60.push_back(59);
  EXPECT_EQ(sample_positions(60, 30), want60);

  EXPECT_EQ(sample_positions(3, 30), (std::vector<std::size_t>{0, 1, 2}));
  for (std::size_t n : {31u, 47u, 100u, 1000u, 12345u}) {
    auto p = sample_positions(n, 30);
    EXPECT_EQ(p.size(), 30u) << n;
    EXPECT_EQ(p.front(), 0u);
    EXPECT_EQ(p.back(), n - 1);
  }
}

TEST(ReportLogs, CompressFiltersGroupsSortsAndSamples) {
  std::vector<Json> logs = {
      record("2025-03-02T10:00:00", "b2"),
      record("2025-03-01T12:00:00", "a2"),
      Json{{"recorded_at", "2025-03-01T08:00:00"}, {"analysis", "skip"}, {"llm_skipped", 1}},
      record("2025-03-01T13:00:00", "  \u3000"),
      Json{{"recorded_at", "2025-03-01T07:00:00"}, {"analysis", nullptr}},
      Json::array(),
      record("short", "u1"),
      record("2025-03-01T09:00:00", "a1"),
      record("2025-03-01T12:00:00", "a3"),  // same time as a2: fetched order stays
  };
  auto day = day_records("2025-03-03", 31);
  logs.insert(logs.end(), day.rbegin(), day.rend());

  const auto kept = compress_logs(logs);
  std::vector<std::string> analyses;
  for (const Json& r : kept) analyses.push_back(r["analysis"]);
  ASSERT_EQ(analyses.size(), 5u + 30u);
  EXPECT_EQ(std::vector<std::string>(analyses.begin(), analyses.begin() + 4),
            (std::vector<std::string>{"a1", "a2", "a3", "b2"}));
  EXPECT_EQ(analyses[4 + 28], "r28");
  EXPECT_EQ(analyses[4 + 29], "r30");  // only position 29 of the 31 is dropped
  EXPECT_EQ(analyses.back(), "u1");    // "未知日期" sorts after every date
}

// Records of many shapes in a scrambled order: busy and quiet days, equal times, times
// of other formats, missing or odd dates and descriptions that do not count.
std::vector<Json> varied_records(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Json> out;
  const std::vector<int> day_sizes = {1, 29, 30, 31, 59, 60, 61, 233, 1000};
  for (std::size_t d = 0; d < day_sizes.size(); ++d) {
    const std::string day = "2025-03-" + two(static_cast<int>(d) + 1);
    for (int i = 0; i < day_sizes[d]; ++i) {
      // Few distinct minutes, so that many records share a time.
      const int minute = static_cast<int>(rng() % 40);
      char at[48];
      std::snprintf(at, sizeof at, "%s%c%02d:%02d:00%s", day.c_str(), rng() % 3 ? 'T' : ' ',
                    8 + minute / 10, minute, rng() % 2 ? "+08:00" : "");
      char analysis[24];
      std::snprintf(analysis, sizeof analysis, "a%zu", out.size());
      Json r{{"id", out.size()}, {"recorded_at", at}, {"analysis", analysis}};
      switch (rng() % 12) {
        case 0:
          r["llm_skipped"] = 1;
          break;
        case 1:
          r["analysis"] = " \u3000";
          break;
        case 2:
          r["analysis"] = nullptr;
          break;
        case 3:
          r["extra"] = Json{{"usage", {{"total_tokens", 12}}}};
          break;
        default:
          break;
      }
      out.push_back(std::move(r));
    }
  }
  for (int i = 0; i < 50; ++i) {
    char analysis[24];
    std::snprintf(analysis, sizeof analysis, "u%d", i);
    Json odd = record(i % 2 ? "short" : "", analysis);
    if (i % 5 == 0) odd["recorded_at"] = 20250301;
    if (i % 7 == 0) odd.erase("recorded_at");
    out.push_back(std::move(odd));
  }
  out.push_back(Json::array());
  out.push_back("text");
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

TEST(ReportLogs, SamplingWhileReadingKeepsWhatSamplingAfterwardsKeeps) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    const std::vector<Json> logs = varied_records(seed);
    for (std::size_t max_per_day : {std::size_t{30}, std::size_t{1}, std::size_t{7}}) {
      std::vector<Json> want;
      for (const Json& r : compress_logs(logs, max_per_day)) want.push_back(text_members(r));
      LogSampler sampler(max_per_day);
      for (const Json& r : logs) sampler.add(r);
      EXPECT_EQ(sampler.added(), logs.size());
      const std::vector<Json> got = sampler.finish();
      ASSERT_EQ(got, want) << seed << " " << max_per_day;
      EXPECT_EQ(build_logs_text(got), build_logs_text(compress_logs(logs, max_per_day)));
    }
  }
}

TEST(ReportLogs, TextLinesAndTruncation) {
  const std::vector<Json> logs = {record("2025-03-01T14:05:09.123+08:00", "  写代码 "),
                                  record("2025-03-01", "短"), Json{{"analysis", "无时间"}}};
  EXPECT_EQ(build_logs_text(logs), "2025-03-01 14:05 - 写代码\n2025-03-01 - 短\n - 无时间");
  EXPECT_EQ(build_logs_text({}), "");

  std::string exact(MAX_LOGS_TEXT_LEN, 'x');
  EXPECT_FALSE(truncate_logs_text(exact));
  std::string longer;
  for (std::size_t i = 0; i < MAX_LOGS_TEXT_LEN + 1; ++i) longer += "字";
  EXPECT_TRUE(truncate_logs_text(longer));
  EXPECT_EQ(utf8_length(longer), MAX_LOGS_TEXT_LEN + utf8_length(LOGS_TRUNCATION_NOTICE));
  EXPECT_TRUE(longer.ends_with("字\n...（后续记录已截断）"));
}

TEST(ReportLogs, FeaturesCountsTiesAndUnknownDays) {
  std::vector<Json> logs;
  for (const char* day : {"2025-03-01", "2025-03-02"}) {
    auto d = day_records(day, 30);
    logs.insert(logs.end(), d.begin(), d.end());
  }
  auto small = day_records("2025-03-03", 10);
  logs.insert(logs.end(), small.begin(), small.end());
  ReportFeatures f = analyze_logs_features(logs, "2025-03-01", "2025-03-03");
  EXPECT_EQ(f.days, 3);
  EXPECT_DOUBLE_EQ(f.avg_per_day, 23.3);
  EXPECT_EQ(f.max_day, "2025-03-01");
  EXPECT_EQ(f.max_count, 30);
  EXPECT_EQ(f.min_day, "2025-03-03");
  EXPECT_EQ(f.min_count, 10);

  f = analyze_logs_features({record("2025-03-01T09:00"), record("2025-03-02T09:00"), record("x")},
                            "", "");
  EXPECT_EQ(f.max_day, "2025-03-01");  // the earlier of the busiest
  EXPECT_EQ(f.min_day, "未知");        // the later of the quietest
  EXPECT_EQ(f.peak_hours, "9:00(2条)");

  const ReportFeatures none = analyze_logs_features({}, "", "");
  EXPECT_EQ(none.days, 0);
  EXPECT_EQ(none.peak_hours, "无");
  EXPECT_EQ(none.max_day, "");
}

TEST(ReportLogs, PeakHours) {
  std::vector<Json> logs;
  for (int i = 0; i < 3; ++i) logs.push_back(record("2025-03-01T08:0" + std::to_string(i)));
  for (int i = 0; i < 10; ++i) logs.push_back(record("2025-03-01T09:" + two(i)));
  for (int i = 0; i < 10; ++i) logs.push_back(record("2025-03-01T14:" + two(i)));
  for (int i = 0; i < 8; ++i) logs.push_back(record("2025-03-01 10:" + two(i)));
  logs.push_back(record("2025-03-01"));        // no time part: no hour
  logs.push_back(record("2025-03-01Tab:00"));  // not a number
  EXPECT_EQ(analyze_logs_features(logs, "", "").peak_hours, "9:00(10条), 14:00(10条), 10:00(8条)");
  EXPECT_EQ(analyze_logs_features({record("2025-03-01")}, "", "").peak_hours, "无");
}

TEST(ReportLogs, FetchPagesWithStatusLines) {
  test::ScriptedReportCloud cloud;
  cloud.log_pages = {
      Json{{"success", true}, {"data", {record("a"), record("b")}}, {"pages", 3}},
      Json{{"success", true}, {"data", {record("c")}}, {"pages", 3}},
      Json{{"success", false}, {"message", "服务器错误: 500"}},
  };
  std::vector<std::string> lines;
  auto logs = fetch_all_user_logs(cloud.api(), "2025-03-01", "2025-03-02",
                                  [&](const std::string& s) { lines.push_back(s); });
  EXPECT_EQ(logs.size(), 3u);
  EXPECT_EQ(lines, (std::vector<std::string>{"已拉取 2 条日志（第 1/3 页）",
                                             "已拉取 3 条日志（第 2/3 页）",
                                             "拉取日志失败：服务器错误: 500"}));

  cloud.log_pages = {Json{{"success", true}, {"data", {record("a")}}}};
  lines.clear();
  EXPECT_EQ(
      fetch_all_user_logs(cloud.api(), "", "", [&](const std::string& s) { lines.push_back(s); })
          .size(),
      1u);
  EXPECT_EQ(lines, (std::vector<std::string>{"已拉取 1 条日志（第 1/1 页）"}));

  cloud.log_pages = {Json{{"success", true}, {"data", {record("a")}}, {"pages", 2}}, Json("断网"),
                     Json{{"success", 0}}};
  lines.clear();
  EXPECT_EQ(
      fetch_all_user_logs(cloud.api(), "", "", [&](const std::string& s) { lines.push_back(s); })
          .size(),
      1u);
  ASSERT_FALSE(lines.empty());
  // The client gives a broken connection back as a failed envelope with curl's words.
  EXPECT_TRUE(lines.back().starts_with("拉取日志失败：")) << lines.back();
  EXPECT_NE(lines.back(), "拉取日志失败：未知错误");
  lines.clear();
  fetch_all_user_logs(cloud.api(), "", "", [&](const std::string& s) { lines.push_back(s); });
  EXPECT_EQ(lines, (std::vector<std::string>{"拉取日志失败：未知错误"}));
}

TEST(ReportLogs, IdleTotals) {
  test::ScriptedReportCloud cloud;
  ReportFeatures f;
  add_idle_totals(cloud.api(), "", "", f);
  EXPECT_EQ(f.idle_seconds_total, 0);
  cloud.idle_stats = Json{{"success", true},
                          {"data", {{"total_idle_seconds", 5400}, {"total_idle_sessions", "3"}}}};
  add_idle_totals(cloud.api(), "", "", f);
  EXPECT_EQ(f.idle_seconds_total, 5400);
  EXPECT_EQ(f.idle_sessions_total, 3);
}

}  // namespace
}  // namespace qa
