// Report tasks, the work summary and the PDF file.

#include <stdexcept>

#include "api/desktop_api/api_args.h"
#include "api/desktop_api/api_result.h"
#include "api/desktop_api/pdf_file.h"
#include "api/desktop_api/report_ops.h"
#include "core/files.h"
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

ReportOps::ReportOps(WebRecorderApp& app, CloudAPI& cloud, const WindowOps& window,
                     const DesktopApiOptions& options)
    : app_(app), cloud_(cloud), window_(window), options_(options) {}

void ReportOps::register_with(ApiDispatcher& d) {
  d.add("create_report", required_arg("payload"),
        [this](const Json& p) { return create_report(p); });
  d.add("get_reports", optional_arg("page", 1), optional_arg("limit", 50),
        [this](const Json& page, const Json& limit) { return get_reports(page, limit); });
  d.add("get_report_detail", required_arg("report_id"),
        [this](const Json& id) { return get_report_detail(id); });
  d.add("delete_report", required_arg("report_id"),
        [this](const Json& id) { return delete_report(id); });
  d.add("get_work_summary", optional_arg("work_date", ""),
        [this](const Json& day) { return get_work_summary(day); });
  d.add("generate_work_summary", [this] { return generate_work_summary(); });
  d.add("select_pdf_save_path", optional_arg("default_filename", "report.pdf"),
        [this](const Json& name) { return select_pdf_save_path(name); });
  d.add("save_pdf_to_path", required_arg("base64_pdf"), required_arg("file_path"),
        [](const Json& pdf, const Json& path) { return save_pdf_to_path(pdf, path); });
}

Json ReportOps::create_report(const Json& payload) {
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
    const ReportSubmission submitted = app_.submit_report_task(start, end, type);
    if (!submitted.error.empty()) return failure_answer("创建任务失败：" + submitted.error);
    return {
        {"success", true}, {"report_id", submitted.report_id}, {"message", "报告生成任务已创建"}};
  });
}

Json ReportOps::get_reports(const Json& page, const Json& limit) {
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

Json ReportOps::get_report_detail(const Json& report_id) {
  return guarded("读取报告详情失败：", [&]() -> Json {
    const auto task = get_report_by_id(cloud_, arg_text(report_id));
    if (!task) return failure_answer("报告不存在");
    Json report = task->to_dict();
    report["content_html"] = render_markdown(task->content.value_or(""));
    return {{"success", true}, {"report", std::move(report)}};
  });
}

Json ReportOps::delete_report(const Json& report_id) {
  return guarded("删除报告失败：", [&]() -> Json {
    if (!qa::delete_report(cloud_, arg_text(report_id))) return failure_answer("报告不存在");
    return {{"success", true}, {"message", "报告已删除"}};
  });
}

Json ReportOps::get_work_summary(const Json& work_date) {
  return guarded("查询工作概览失败：", [&]() -> Json {
    if (!cloud_.is_logged_in()) return failure_answer("未登录");
    std::string date = trim(arg_text(work_date));
    if (date.empty()) date = format_date(today_on(*options_.clock));
    return cloud_.get_work_summary(date);
  });
}

Json ReportOps::generate_work_summary() {
  return guarded("提交失败：", [&]() -> Json {
    if (!cloud_.is_logged_in()) return failure_answer("请先登录");
    WorkSummary* summary = app_.work_summary();
    if (summary == nullptr) throw std::runtime_error("工作概览生成不可用");
    if (!summary->submit_generation()) throw std::runtime_error("任务队列已关闭，无法提交新任务");
    return {{"success", true}, {"message", "工作概览生成任务已提交"}};
  });
}

Json ReportOps::select_pdf_save_path(const Json& default_filename) {
  return guarded("选择路径失败：", [&]() -> Json {
    Window* w = window_.window();
    if (w == nullptr) return failure_answer("窗口未初始化");
    const std::vector<std::string> chosen = w->save_file_dialog(arg_text(default_filename));
    if (chosen.empty() || chosen.front().empty()) return failure_answer("用户取消");
    return {{"success", true}, {"path", chosen.front()}};
  });
}

Json ReportOps::save_pdf_to_path(const Json& base64_pdf, const Json& file_path) {
  return guarded("保存失败：", [&]() -> Json {
    // Anything but text would be written as an empty or garbled file and reported saved.
    if (!base64_pdf.is_string()) throw std::runtime_error("PDF 数据不是文本");
    if (!file_path.is_string() || file_path.get<std::string>().empty())
      throw std::runtime_error("未指定保存路径");
    const std::string path = file_path.get<std::string>();
    // A NUL would cut the name short and the file would land under another name.
    if (!is_acceptable_path_text(path)) throw std::runtime_error("保存路径无效");
    save_base64_file(base64_pdf.get<std::string>(), path);
    return {{"success", true}, {"path", path}};
  });
}

}  // namespace qa
