#include "controllers/web_recorder/work_summary.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "controllers/web_recorder/envelope.h"
#include "core/text.h"
#include "models/logs/summary_text.h"

namespace qa {
namespace {

using namespace std::chrono;

// A value of the cloud shown in a status line: texts as they are, nothing for null.
std::string text_of(const Json* value) {
  if (value == nullptr || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  return dump_line(*value);
}

bool is_status_200(const Json* status) {
  if (status == nullptr) return false;
  if (status->is_number()) return status->get<double>() == 200.0;
  return status->is_string() && status->get<std::string>() == "200";
}

// Digits from s[at], at least min_len and at most max_len of them; advances at.
std::optional<int> number_at(std::string_view s, std::size_t& at, std::size_t min_len,
                             std::size_t max_len) {
  std::size_t len = 0;
  int value = 0;
  while (at + len < s.size() && len < max_len && s[at + len] >= '0' && s[at + len] <= '9') {
    value = value * 10 + (s[at + len] - '0');
    ++len;
  }
  if (len < min_len) return std::nullopt;
  at += len;
  return value;
}

// "%Y-%m-%d %H:%M:%S" as the cloud writes generated_at, read as local time.
std::optional<TimePoint> parse_generated_at(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  static constexpr char seps[] = {'-', '-', ' ', ':', ':', '\0'};
  int f[6];
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    auto n = number_at(text, at, i == 0 ? 4 : 1, i == 0 ? 4 : 2);
    if (!n) return std::nullopt;
    f[i] = *n;
    if (i < 5 && (at >= text.size() || text[at++] != seps[i])) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > days_in_month(f[0], f[1]) || f[3] > 23 ||
      f[4] > 59 || f[5] > 59)
    return std::nullopt;
  return from_local(f[0], f[1], f[2], f[3], f[4], f[5]);
}

}  // namespace

TimePoint next_full_hour(TimePoint now) {
  const TimePoint later = now + hours(1);
  const LocalTime lt = to_local(later);
  // Every zone's offset is whole minutes, so the local seconds are those of the epoch.
  auto fraction = later.time_since_epoch() % seconds(1);
  if (fraction < TimePoint::duration::zero()) fraction += seconds(1);
  return later - minutes(lt.minute) - seconds(lt.second) - fraction;
}

WorkSummary::WorkSummary(RecorderContext context, SummaryEngine engine, CloudAPI& cloud,
                         const ArkClient& ark, WorkSummaryTiming timing)
    : context_(std::move(context)),
      engine_(std::move(engine)),
      cloud_(cloud),
      ark_(ark),
      timing_(std::move(timing)) {}

void WorkSummary::start_hourly() { wait_for_hour(next_full_hour(context_.clock.now())); }

void WorkSummary::wait_for_hour(TimePoint deadline) {
  const TimePoint now = context_.clock.now();
  if (now >= deadline) {
    // The next hour is fixed before the generation reads the clock.
    const TimePoint next = next_full_hour(std::max(now, deadline));
    submit_generation();
    deadline = next;
  }
  const auto left = ceil<milliseconds>(deadline - now);
  context_.timers.after(std::min(left, timing_.hour_poll),
                        [this, deadline] { wait_for_hour(deadline); });
}

void WorkSummary::_ensure_work_summary_once() {
  try {
    if (!cloud_.is_logged_in() || context_.stop.is_set()) return;
    if (!summary_needed(local_date(context_.clock.now()))) return;
    context_.status("工作概览：检测到当日无总结或已超时，立即执行一次...");
    submit_generation();
  } catch (const std::exception& e) {
    context_.status(std::string("工作概览：启动检查异常 - ") + e.what());
  }
}

bool WorkSummary::summary_needed(const std::string& today) {
  const Json reply = cloud_.get_work_summary(today);
  if (!envelope_success(reply)) return true;
  const Json* data = find_member(reply, "data");
  if (data == nullptr || !truthy(*data)) return true;
  auto generated = parse_generated_at(find_member(*data, "generated_at"));
  if (!generated) return true;
  return context_.clock.now() - *generated > WORK_SUMMARY_MAX_AGE;
}

bool WorkSummary::submit_generation() {
  return engine_.submit_job([this] { _generate_work_summary(); });
}

void WorkSummary::_generate_work_summary() {
  try {
    if (!cloud_.is_logged_in()) return;
    const std::string today = local_date(context_.clock.now());
    const Json logs = cloud_.get_user_logs(today, today, WORK_SUMMARY_LOG_LIMIT);
    if (!envelope_success(logs)) {
      context_.status("工作概览：获取日志失败，" + text_of(find_member(logs, "message")));
      return;
    }
    std::vector<std::string> kept;
    if (const Json* data = find_member(logs, "data"); data != nullptr && data->is_array()) {
      for (const Json& record : *data) {
        const Json* analysis = find_member(record, "analysis");
        if (analysis == nullptr || !truthy(*analysis)) continue;
        if (!is_status_200(find_member(record, "api_http_status"))) continue;
        // A description of blanks only says nothing; it would leave the model
        // summarising an empty day.
        std::string text = trim(text_of(analysis));
        if (!text.empty()) kept.push_back(std::move(text));
      }
    }
    if (kept.empty()) {
      context_.status("工作概览：今日暂无有效日志，跳过生成");
      return;
    }
    std::string prompt;
    for (const auto& text : kept) prompt += text + "\n\n";
    prompt += WORK_SUMMARY_REQUEST;

    const RecordingSettings settings = engine_.settings();
    context_.status("工作概览：正在生成今日总结...");
    // An empty key lets the client fall back to the environment and integrations.json.
    ArkCallResult call = ark_.call_ark_analyze_text(
        prompt, settings.ark_model,
        settings.ark_api_key.empty() ? std::nullopt : std::optional(settings.ark_api_key));
    if (call.http_status != 200 || !call.response) {
      context_.status("工作概览：LLM 分析失败 - " +
                      call.error.value_or(std::to_string(call.http_status)));
      return;
    }
    const std::string summary = clean_summary_text(trim(extract_analysis_text(*call.response)));
    if (summary.empty()) {
      context_.status("工作概览：LLM 返回空总结");
      return;
    }
    const Json saved = cloud_.save_work_summary({{"work_date", today},
                                                 {"summary_text", summary},
                                                 {"model", settings.ark_model},
                                                 {"logs_count", kept.size()},
                                                 {"token_used", 0},
                                                 {"api_http_status", call.http_status},
                                                 {"raw_response", *call.response}});
    if (envelope_success(saved)) {
      context_.status("工作概览：今日总结已生成并保存");
    } else {
      context_.status("工作概览：保存失败 - " + text_of(find_member(saved, "message")));
    }
  } catch (const std::exception& e) {
    context_.status(std::string("工作概览：生成异常 - ") + e.what());
  }
}

}  // namespace qa
