#include "controllers/web_recorder/work_summary.h"

#include <gtest/gtest.h>

#include "support/environment.h"

namespace qa {
namespace {

struct CleanCase {
  const char* what;
  const char* in;
  const char* out;
};

TEST(CleanSummaryText, RemovesEveryMarkInOrder) {
  const CleanCase cases[] = {
      {"heading, blank line, bold and code", "## 今日工作\n\n完成了**接口联调**并修复`parse_json`",
       "今日工作\n完成了接口联调并修复parse_json"},
      {"fenced block with its line breaks", "开始\n```cpp\nint x;\n```\n结束", "开始\n结束"},
      {"shortest fenced stretch", "a```x```b```y```c", "abc"},
      {"unclosed fence: its first two ticks read as an empty span", "a```b", "a`b"},
      {"empty code span", "x``y", "xy"},
      {"code is unwrapped before marks are removed", "`**重点**` 与 `# 标题`", "重点 与 标题"},
      {"hash and blank inside a sentence", "完成 # 需求评审", "完成 需求评审"},
      {"seven hashes leave one", "####### 标题", "#标题"},
      {"six hashes go", "###### 标题", "标题"},
      {"hash without white space stays", "问题#3已修复", "问题#3已修复"},
      {"white space after the marks includes line breaks", "##\n\n正文", "正文"},
      {"ideographic space after a hash", "#\u3000标题", "标题"},
      {"empty bold", "前****后", "前后"},
      {"bold may not hold a star", "**a*b**", "ab*"},
      {"italic", "这是*重点*内容", "这是重点内容"},
      {"a lone star stays", "5 * 3", "5 * 3"},
      {"link", "见[设计文档](https://example.com/a)。", "见设计文档。"},
      {"link inside bold", "**[文档](x)**", "文档"},
      {"link without text stays", "[](x)", "[](x)"},
      {"link without target stays", "[a]()", "[a]()"},
      {"runs of line feeds", "a\n\n\nb\n\nc\nd", "a\nb\nc\nd"},
      {"unicode trim", "\u3000 总结 \n", "总结"},
      {"nothing to do", "今天主要在写代码。", "今天主要在写代码。"},
      {"only marks", "```\n```", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WorkSummary::_clean_summary_text(c.in), c.out) << c.what;
  }
}

class NextFullHour : public ::testing::Test {
 protected:
  void SetUp() override { set_zone("UTC-8"); }
  void TearDown() override { set_zone("UTC-8"); }
  static void set_zone(const char* tz) { test::set_time_zone(tz); }
  static TimePoint at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return *from_local(y, mo, d, h, mi, s, ms);
  }
};

TEST_F(NextFullHour, IsTheNextHourOfTheLocalClock) {
  const std::pair<TimePoint, TimePoint> cases[] = {
      {at(2025, 3, 1, 13, 59, 59, 500), at(2025, 3, 1, 14, 0, 0)},
      {at(2025, 3, 1, 14, 0, 0), at(2025, 3, 1, 15, 0, 0)},
      {at(2025, 3, 1, 14, 0, 0, 1), at(2025, 3, 1, 15, 0, 0)},
      {at(2025, 3, 1, 23, 30, 0), at(2025, 3, 2, 0, 0, 0)},
      {at(2025, 12, 31, 23, 59, 59, 999), at(2026, 1, 1, 0, 0, 0)},
  };
  for (const auto& [now, next] : cases) {
    EXPECT_EQ(format_iso_local(next_full_hour(now)), format_iso_local(next));
  }
  // Below a millisecond too.
  const TimePoint almost = at(2025, 3, 1, 13, 0, 0) - std::chrono::microseconds(1);
  EXPECT_EQ(next_full_hour(almost), at(2025, 3, 1, 13, 0, 0));
}

TEST_F(NextFullHour, FollowsAZoneWithAHalfHourOffset) {
  set_zone("IST-5:30");
  EXPECT_EQ(format_iso_local(next_full_hour(at(2025, 3, 1, 13, 10, 0))),
            "2025-03-01T14:00:00.000+05:30");
}

}  // namespace
}  // namespace qa
