#include "models/reports/report_prompts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/text.h"

namespace qa {
namespace {

TEST(ReportPrompts, BuiltInSystemPrompt) {
  EXPECT_EQ(utf8_length(REPORT_SYSTEM_PROMPT), 1284u);
  EXPECT_EQ(std::count(REPORT_SYSTEM_PROMPT.begin(), REPORT_SYSTEM_PROMPT.end(), '\n'), 42);
  EXPECT_TRUE(REPORT_SYSTEM_PROMPT.ends_with("如有请删除。\n"));
  const auto lines = split(REPORT_SYSTEM_PROMPT, '\n');
  EXPECT_EQ(lines[2], "## 核心原则");
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (!lines[i].empty()) {
      EXPECT_TRUE(lines[i].starts_with("  ") && lines[i][2] != ' ') << i;
    }
  }
  EXPECT_EQ(build_system_prompt(""), REPORT_SYSTEM_PROMPT);
  EXPECT_EQ(build_system_prompt("管理员的提示"), "管理员的提示");
}

TEST(ReportPrompts, IdleLine) {
  EXPECT_EQ(idle_line(0, 0), "");
  EXPECT_EQ(idle_line(5400, 3), "**区间总闲置时长**：1.5 小时（约 3 次）\n");
  EXPECT_EQ(idle_line(1800, 0), "**区间总闲置时长**：30.0 分钟（约 0 次）\n");
  EXPECT_EQ(idle_line(0, 2), "**区间总闲置时长**：0.0 分钟（约 2 次）\n");
  // 3594 s is 59.9 minutes, which rounds to 1.0 hours.
  EXPECT_EQ(idle_line(3594, 1), "**区间总闲置时长**：1.0 小时（约 1 次）\n");
}

TEST(ReportPrompts, UserPrompt) {
  ReportFeatures f;
  f.days = 2;
  f.avg_per_day = 30.0;
  f.max_day = "2025-03-01";
  f.max_count = 31;
  f.min_day = "2025-03-02";
  f.min_count = 29;
  f.peak_hours = "9:00(12条)";
  f.idle_seconds_total = 5400;
  f.idle_sessions_total = 3;
  EXPECT_EQ(build_user_prompt("weekly", "2025-03-01", "2025-03-07", 60, "L1\nL2", f),
            "请根据以下工作活动记录，生成一份周报总结报告。\n\n"
            "**时间范围**：2025-03-01 至 2025-03-07\n"
            "**活动记录总数**：60 条\n"
            "**涉及天数**：2 天\n"
            "**日均记录**：30.0 条\n"
            "**记录最多的一天**：2025-03-01（31 条）\n"
            "**记录最少的一天**：2025-03-02（29 条）\n"
            "**工作高峰时段**：9:00(12条)\n"
            "**区间总闲置时长**：1.5 小时（约 3 次）\n"
            "\n---\n\n### 活动记录（按时间顺序）\n\nL1\nL2"
            "\n\n---\n\n请严格依据以上记录撰写周报，不要添加记录中未体现的内容。");

  const std::string empty = build_user_prompt("daily", "d", "d", 0, "", ReportFeatures{});
  EXPECT_NE(empty.find("**日均记录**：0 条\n**记录最多的一天**：（0 条）"), std::string::npos);
  EXPECT_NE(empty.find("**工作高峰时段**：无\n\n---"), std::string::npos);
}

TEST(ReportPrompts, Header) {
  ReportTask t;
  t.report_type = "daily";
  t.start_date = "2025-03-01";
  t.end_date = "2025-03-01";
  EXPECT_EQ(build_report_header(t, Json::object()), "# 工作总结日报（2025-03-01 ~ 2025-03-01）");
  EXPECT_EQ(build_report_header(t, Json{{"name", " 张三 "}, {"position", "工程师"}}),
            "# 张三工作总结日报（2025-03-01 ~ 2025-03-01）\n**岗位**：工程师");
  EXPECT_EQ(build_report_header(
                t, Json{{"name", "张三"}, {"position", "工程师"}, {"department", "研发部"}}),
            "# 张三工作总结日报（2025-03-01 ~ 2025-03-01）\n"
            "**岗位**：工程师&emsp;&emsp;&emsp;&emsp;**部门**：研发部");
  EXPECT_EQ(build_report_header(t, Json{{"department", "研发部"}, {"position", "  "}}),
            "# 工作总结日报（2025-03-01 ~ 2025-03-01）\n**部门**：研发部");
}

}  // namespace
}  // namespace qa
