// Report tasks: creating one, the list, one report and deleting it.

#include <stdexcept>

#include "api/desktop_api/api_args.h"
#include "api/desktop_api/api_result.h"
#include "api/desktop_api/desktop_web_api.h"
#include "core/text.h"
#include "models/logs/markdown_view.h"
#include "models/reports/report_task.h"

namespace qa {

namespace {

long long whole_arg(const Json& value, const char* name) {
  const auto n = whole_number(value);
  if (!n) throw std::invalid_argument(std::string(name) + " 不是整数: " + arg_text(value));
  return *n;
}

Json member_or(const Json& obj, std::string_view key, Json fallback) {
  const Json* v = find_member(obj, key);
  return v == nullptr || v->is_null() ? fallback : *v;
}

}  // namespace

Json DesktopWebApi::create_report(const Json& payload) {
  return guarded("创建任务失败：", [&]() -> Json {
    const std::string start = payload_text(payload, "start_date");
    const std::string end = payload_text(payload, "end_date");
    // Only a missing type means a daily report; a blank one is refused below.
    const Json* given_type = find_member(payload, "report_type");
    const std::string type =
        given_type == nullptr || given_type->is_null() ? "daily" : trim(arg_text(*given_type));
    if (start.empty() || end.empty()) return failure_answer("请选择开始和结束日期");
    if (type != "daily" && type != "weekly" && type != "monthly") {
      return failure_answer("报告类型无效");
    }
    if (!cloud_.is_logged_in()) return failure_answer("请先登录");
    const std::string report_id = app_.submit_report_task(start, end, type);
    return {{"success", true}, {"report_id", report_id}, {"message", "报告生成任务已创建"}};
  });
}

Json DesktopWebApi::get_reports(const Json& page, const Json& limit) {
  return guarded("读取报告列表失败：", [&]() -> Json {
    Json answer = cloud_.get_reports(whole_arg(page, "page"), whole_arg(limit, "limit"));
    if (!truthy_at(answer, "success")) return answer;
    return {{"success", true},
            {"reports", member_or(answer, "data", Json::array())},
            {"total", member_or(answer, "total", 0)},
            {"page", member_or(answer, "page", 1)},
            {"limit", member_or(answer, "limit", 50)},
            {"pages", member_or(answer, "pages", 1)}};
  });
}

Json DesktopWebApi::get_report_detail(const Json& report_id) {
  return guarded("读取报告详情失败：", [&]() -> Json {
    const auto task = get_report_by_id(cloud_, arg_text(report_id));
    if (!task) return failure_answer("报告不存在");
    Json report = task->to_dict();
    report["content_html"] = render_markdown(task->content.value_or(""));
    return {{"success", true}, {"report", std::move(report)}};
  });
}

Json DesktopWebApi::delete_report(const Json& report_id) {
  return guarded("删除报告失败：", [&]() -> Json {
    if (!qa::delete_report(cloud_, arg_text(report_id))) return failure_answer("报告不存在");
    return {{"success", true}, {"message", "报告已删除"}};
  });
}

}  // namespace qa
