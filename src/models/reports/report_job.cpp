#include "models/reports/report_job.h"

#include "core/memory.h"
#include "core/text.h"
#include "models/reports/report_logs.h"
#include "models/reports/report_prompts.h"

namespace qa {
namespace {

std::string lstrip(const std::string& s) {
  const std::u32string cps = utf8_decode(s);
  std::size_t n = 0;
  while (n < cps.size() && is_unicode_space(cps[n])) ++n;
  return s.substr(utf8_prefix(s, n).size());
}

}  // namespace

ReportTask new_report_task(std::string_view start_date, std::string_view end_date,
                           std::string_view report_type, std::string device_id,
                           const Clock& clock) {
  ReportTask t;
  t.id = generate_report_id(clock);
  t.status = "pending";
  t.report_type = std::string(report_type);
  t.title = report_title(report_type, start_date, end_date);
  t.start_date = std::string(start_date);
  t.end_date = std::string(end_date);
  t.created_at = format_iso_local(clock.now());
  t.device_id = std::move(device_id);
  return t;
}

std::string strip_model_title(const std::string& content) {
  const std::string stripped = lstrip(content);
  if (!stripped.starts_with("# ")) return content;
  const auto newline = stripped.find('\n');
  return newline == std::string::npos ? std::string() : lstrip(stripped.substr(newline + 1));
}

void generate_report_task(ReportTask& task, const StatusSink& on_status, std::string_view api_key,
                          const ReportJobContext& ctx) {
  auto report = [&](const std::string& line) {
    if (on_status) on_status(line);
  };
  auto now = [&] { return format_iso_local(ctx.clock.now()); };

  task.status = "running";
  save_report(ctx.cloud, task);
  report("开始生成「" + task.title + "」");

  // The records are sampled as their pages arrive; only the sample is held.
  auto fail = [&](std::string error) {
    task.status = "failed";
    task.error = std::move(error);
    task.completed_at = now();
    save_report(ctx.cloud, task);
    report("生成失败：" + *task.error);
  };
  std::vector<Json> kept;
  std::size_t fetched = 0;
  try {
    const GiveBackFreeMemory after_fetch;
    LogSampler sampler;
    fetch_user_logs(ctx.cloud, task.start_date, task.end_date, on_status,
                    [&](const Json& record) { sampler.add(record); });
    fetched = sampler.added();
    if (fetched > 0) kept = sampler.finish();
  } catch (const std::exception& e) {
    // The sample's records are parked in a temporary file that could not be read back.
    return fail(std::string("读取日志失败：") + e.what());
  }
  if (fetched == 0) return fail("未找到该时间段的日志记录");
  task.logs_count = static_cast<long long>(fetched);
  report("共 " + std::to_string(fetched) + " 条原始日志，开始压缩...");
  report("压缩后剩余 " + std::to_string(kept.size()) + " 条有效记录");

  std::string logs_text = build_logs_text(kept);
  if (truncate_logs_text(logs_text)) report("日志内容较长，已自动截断以保证生成质量");

  ReportFeatures features = analyze_logs_features(kept, task.start_date, task.end_date);
  add_idle_totals(ctx.cloud, task.start_date, task.end_date, features);

  const std::string system_prompt =
      build_system_prompt(ctx.report_system_prompt ? ctx.report_system_prompt() : "");
  const std::string user_prompt =
      build_user_prompt(task.report_type, task.start_date, task.end_date,
                        static_cast<long long>(kept.size()), logs_text, features);

  report("正在调用 AI 生成报告，请稍候...");
  const SummaryCallResult result =
      call_ark_summary(ctx.ark, user_prompt, trim(api_key), system_prompt);

  task.completed_at = now();
  task.model = result.model;
  task.system_prompt = system_prompt;
  task.api_http_status = result.http_status;
  task.raw_response = result.raw_response;
  task.token_used = result.tokens_used;

  if (result.http_status == 200 && result.content && !result.content->empty()) {
    task.status = "completed";
    const Json user_config = ctx.user_config ? ctx.user_config() : Json::object();
    task.content =
        build_report_header(task, user_config) + "\n\n" + strip_model_title(*result.content);
    task.error.reset();
    report(task.title + " 生成完成");
  } else {
    task.status = "failed";
    task.error = result.error && !result.error->empty()
                     ? *result.error
                     : "AI 调用失败，状态码 " + std::to_string(result.http_status);
    report(task.title + " 生成失败：" + *task.error);
  }
  save_report(ctx.cloud, task);
}

}  // namespace qa
