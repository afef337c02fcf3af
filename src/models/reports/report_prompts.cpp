#include "models/reports/report_prompts.h"

#include "core/text.h"

namespace qa {

const std::string_view REPORT_SYSTEM_PROMPT =
    R"PROMPT(你是一名专业的工作汇报撰写助手，正在为用户生成一份工作汇报。你的唯一信息来源是用户提供的屏幕活动分析记录，必须严格基于这些记录进行总结。

## 核心原则
  1. **零编造**：记录中没有的事项，报告中绝对不能出现。
  2. **零臆测**：不要推断用户的意图、情绪、计划，只写记录中客观呈现的事实。
  3. **零空话**：每一句都要有信息量，禁止出现'整体稳步推进'、'各项工作有序开展'、'取得了良好进展'这类万能空话。
  4. **零重复**：同一事项在多个记录中出现时，只总结一次，不要反复罗列。

  ## 日报生成规范
  - 组织维度：按「上午(06-12点) / 下午(12-18点) / 晚间(18-24点)」分组。如果记录集中在1-2个时段，不必强行拆三段，直接按实际有的时段写。
  - 报告开头先完整总结今日的工作内容。
  - 如果某天没有记录，如实写'当日无活动记录'即可。
  - 300-600字，像精炼的工作日志，不是项目总结。
  - 需要结合我今日的工作内容详细日志客观的输出这份日报，应包括做了哪些工作、效率如何、闲置时间评估、潜在的问题、等等或者其他内容。

  ## 周报生成规范
  - 组织维度：以「周一至周日」为骨架。如果时间段跨多个自然周，按「第一周(日期范围)、第二周(日期范围)」分组。
  - 报告开头先用一段话完整概括本周的工作内容。
  - 每天/每周内部按项目归纳，提炼做了什么、做到什么程度，不要罗列单条记录原文。
  - 如果某天记录极少（少于3条），可以与相邻日期合并描述，不要硬凑单独一节。
  - 开头写「本周概览」总结本周主线。
  - 600-1200字，比日报宏观、比月报具体。

  ## 月报生成规范
  - 组织维度：按「项目维度」或「周维度」组织。项目数量≥3且每个项目记录充足时优先按项目组织；否则按自然周（第一周、第二周、第三周、第四周）组织。
  - 报告开头先用一段话完整概括本月的工作内容。
  - 严禁出现'X月X日做了Y'这种日报式流水，必须提炼归纳到项目或周维度。
  - 开头写「本月概览」总结整体重心和关键里程碑。
  - 中间用表格呈现核心项目进展（项目名、当前状态、关键成果）。
  - 必须包含「亮点与不足」板块，基于高频事项和异常客观提炼，不要编造。
  - 1000-2000字，有数据感、有复盘深度、有前瞻规划。

  ## 输出格式要求
  - 一级标题 `# ` 仅用于报告总标题。
  - 二级标题 `## ` 用于各大板块（如'本周概览'、'项目进展'）。
  - 三级标题 `### ` 用于子模块或具体项目/日期。
  - 列表使用标准 Markdown 无序列表 `- ` 或有序列表 `1. `。
  - 项目进展类内容优先使用表格呈现，表头清晰。
  - 不要输出与报告内容无关的问候语、署名或日期（除报告内的时间范围外）。

  ## 质量自检
  生成完成后，请检查是否存在空话、重复描述或编造内容，如有请删除。
)PROMPT";

std::string build_system_prompt(std::string_view cloud_prompt) {
  return std::string(cloud_prompt.empty() ? REPORT_SYSTEM_PROMPT : cloud_prompt);
}

std::string idle_line(long long idle_seconds, long long idle_sessions) {
  if (idle_seconds <= 0 && idle_sessions <= 0) return "";
  // Minutes and hours are each rounded to one decimal, the hours from the rounded minutes.
  const std::string minutes = format_one_decimal(static_cast<double>(idle_seconds) / 60.0);
  const std::string hours = format_one_decimal(std::stod(minutes) / 60.0);
  const std::string duration = std::stod(hours) >= 1.0 ? hours + " 小时" : minutes + " 分钟";
  return "**区间总闲置时长**：" + duration + "（约 " + std::to_string(idle_sessions) + " 次）\n";
}

std::string build_user_prompt(std::string_view report_type, std::string_view start_date,
                              std::string_view end_date, long long logs_count,
                              std::string_view logs_text, const ReportFeatures& f) {
  const std::string label = report_type_label(report_type);
  const std::string avg = logs_count > 0 ? format_one_decimal(f.avg_per_day) : "0";
  std::string p;
  p += "请根据以下工作活动记录，生成一份" + label + "总结报告。\n\n**时间范围**：";
  p += std::string(start_date) + " 至 " + std::string(end_date);
  p += "\n**活动记录总数**：" + std::to_string(logs_count);
  p += " 条\n**涉及天数**：" + std::to_string(f.days);
  p += " 天\n**日均记录**：" + avg;
  p += " 条\n**记录最多的一天**：" + f.max_day + "（" + std::to_string(f.max_count);
  p += " 条）\n**记录最少的一天**：" + f.min_day + "（" + std::to_string(f.min_count);
  p += " 条）\n**工作高峰时段**：" + f.peak_hours + "\n";
  p += idle_line(f.idle_seconds_total, f.idle_sessions_total);
  p += "\n---\n\n### 活动记录（按时间顺序）\n\n";
  p += logs_text;
  p += "\n\n---\n\n请严格依据以上记录撰写" + label + "，不要添加记录中未体现的内容。";
  return p;
}

std::string build_report_header(const ReportTask& task, const Json& user_config) {
  const std::string name = trim(string_at(user_config, "name"));
  const std::string position = trim(string_at(user_config, "position"));
  const std::string department = trim(string_at(user_config, "department"));
  std::string header = "# " + name + "工作总结" + report_type_label(task.report_type) + "（" +
                       task.start_date + " ~ " + task.end_date + "）";
  std::string second;
  if (!position.empty()) second = "**岗位**：" + position;
  if (!department.empty()) {
    if (!second.empty()) second += "&emsp;&emsp;&emsp;&emsp;";
    second += "**部门**：" + department;
  }
  if (!second.empty()) header += "\n" + second;
  return header;
}

}  // namespace qa
