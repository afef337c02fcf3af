// The month calendar, the day timeline and one record's detail, from the cloud records
// of this device, with the local activity files as the detail's fallback.

#include <algorithm>
#include <map>
#include <typeinfo>

#include "api/desktop_api/api_args.h"
#include "api/desktop_api/log_calendar.h"
#include "api/desktop_api/log_ops.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/paged_fetch.h"
#include "core/path_text.h"
#include "core/text.h"
#include "models/logs/json_view.h"
#include "models/logs/log_index.h"
#include "models/logs/markdown_view.h"

namespace qa {

namespace {

constexpr long long kCloudPageSize = 100;

std::string recorded_at_text(const Json& log) {
  const Json* v = find_member(log, "recorded_at");
  return v == nullptr ? "" : arg_text(*v);
}

std::string id_text(const Json& log) {
  const Json* v = find_member(log, "id");
  return v == nullptr ? "" : arg_text(*v);
}

// A text field, with fallback when it is missing, null or empty.
std::string text_or(const Json& log, std::string_view key, std::string fallback) {
  const Json* v = find_member(log, key);
  if (v == nullptr || v->is_null()) return fallback;
  std::string text = arg_text(*v);
  return text.empty() ? fallback : text;
}

std::string display_time_of(const std::string& recorded_at) {
  const auto stamp = local_stamp(recorded_at);
  return stamp ? stamp->display_time : recorded_at;
}

std::string raw_json_view(const Json& value) { return dump_pretty(compact_json_for_view(value)); }

const char* failure_kind(const std::exception& e) {
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&e)) return "filesystem_error";
  if (dynamic_cast<const Json::exception*>(&e)) return "json_error";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "runtime_error";
  return "exception";
}

bool ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

LogOps::LogOps(CloudAPI& cloud, const DesktopApiOptions& options)
    : cloud_(cloud), options_(options) {}

std::string LogOps::log_dir_text() const { return path_utf8(cloud_.paths().LOG_DIR); }

void LogOps::register_with(ApiDispatcher& d) {
  d.add("get_log_calendar", optional_arg("month", ""),
        [this](const Json& m) { return get_log_calendar(m); });
  d.add("get_log_day", required_arg("day_key"), [this](const Json& k) { return get_log_day(k); });
  d.add("get_log_entry", required_arg("entry_id"),
        [this](const Json& e) { return get_log_entry(e); });
  d.add("get_log_day_timeline", required_arg("day_key"),
        [this](const Json& k) { return get_log_day_timeline(k); });
  d.add("search_logs", required_arg("payload"), [this](const Json& p) { return search_logs(p); });
  d.add("get_week_numbers", optional_arg("day_key", ""),
        [this](const Json& k) { return get_week_numbers(k); });
}

void LogOps::fetch_cloud_logs(const std::optional<std::string>& start_date,
                              const std::optional<std::string>& end_date, std::size_t limit,
                              const std::function<bool(const Json& log)>& visit) {
  std::size_t seen = 0;
  auto fetch = [&](long long page) {
    CloudQuery query;
    if (start_date) query.emplace_back("start_date", *start_date);
    if (end_date) query.emplace_back("end_date", *end_date);
    query.emplace_back("limit", kCloudPageSize);
    query.emplace_back("page", page);
    return cloud_.get_logs(query);
  };
  auto consume = [&](long long page, Json answer) -> PageVerdict {
    if (!truthy_at(answer, "success")) return {};
    const Json* data = find_member(answer, "data");
    if (data == nullptr || !data->is_array() || data->empty()) return {};
    for (const auto& log : *data) {
      if (seen >= limit) break;
      ++seen;
      if (!visit(log)) return {};
    }
    const Json* pages_member = find_member(answer, "pages");
    const long long pages =
        pages_member == nullptr ? 1 : whole_number(*pages_member).value_or(page);
    if (page >= pages || seen >= limit) return {};
    const auto missing = static_cast<long long>(limit - seen);
    return {true, pages, (missing + kCloudPageSize - 1) / kCloudPageSize};
  };
  try {
    fetch_pages_in_order(fetch, consume);
  } catch (const std::exception&) {
    // What was gathered so far is what the view shows.
  }
}

Json LogOps::get_log_calendar(const Json& month) {
  const Date now = today();
  const YearMonth ym = parse_month_text(arg_text(month)).value_or(YearMonth{now.year, now.month});
  const auto [next_year, next_month] = add_month(ym.year, ym.month, 1);
  const auto [prev_year, prev_month] = add_month(ym.year, ym.month, -1);
  const YearMonth next{next_year, next_month};
  const YearMonth prev{prev_year, prev_month};

  const GiveBackFreeMemory after_view;
  std::size_t fetched = 0;
  std::map<std::string, long long> counts;
  fetch_cloud_logs(format_year_month(ym) + "-01", format_year_month(next) + "-01", 1000,
                   [&](const Json& log) {
                     ++fetched;
                     const std::string recorded_at = recorded_at_text(log);
                     if (!recorded_at.empty()) ++counts[utf8_prefix(recorded_at, 10)];
                     return true;
                   });
  const std::string shown = format_year_month(ym);
  return {{"title", shown + " 日历"},
          {"log_dir", log_dir_text()},
          {"month", shown},
          {"year", ym.year},
          {"month_num", ym.month},
          {"prev_month", format_year_month(prev)},
          {"next_month", format_year_month(next)},
          {"summary_count", fetched},
          {"covered_day_count", counts.size()},
          {"days", month_grid(ym, counts)}};
}

Json LogOps::get_log_day(const Json& day_key) {
  const std::string day = arg_text(day_key);
  const GiveBackFreeMemory after_view;
  // Only what the timeline shows is kept of each record.
  struct Row {
    std::string id;
    std::string recorded_at;
  };
  std::vector<Row> rows;
  fetch_cloud_logs(day, day, 1000, [&](const Json& log) {
    rows.push_back({id_text(log), recorded_at_text(log)});
    return true;
  });
  std::ranges::stable_sort(
      rows, [](const Row& a, const Row& b) { return a.recorded_at > b.recorded_at; });
  const Date current = parse_date(day).value_or(today());

  Json entries = Json::array();
  for (const auto& [id, recorded_at] : rows) {
    const auto stamp = local_stamp(recorded_at);
    entries.push_back({{"id", id},
                       {"display_time", stamp ? stamp->display_time : recorded_at},
                       {"time", stamp ? stamp->time : recorded_at},
                       {"file_name", "log_" + id}});
  }
  return {{"title", day + " 时间轴"},
          {"log_dir", log_dir_text()},
          {"day", day},
          {"count", entries.size()},
          {"prev_day", format_date(add_days(current, -1))},
          {"next_day", format_date(add_days(current, 1))},
          {"month", format_year_month({current.year, current.month})},
          {"entries", std::move(entries)}};
}

Json LogOps::format_cloud_log_entry(const Json& log) {
  const std::string id = id_text(log);
  const std::string analysis = text_or(log, "analysis", "");
  Json without_nulls = Json::object();
  if (log.is_object()) {
    for (const auto& [key, value] : log.items()) {
      if (!value.is_null()) without_nulls[key] = value;
    }
  }
  return {{"id", id},
          {"display_time", display_time_of(recorded_at_text(log))},
          {"file_name", "cloud_log_" + id},
          {"model", text_or(log, "model", "无")},
          {"trigger", text_or(log, "capture_trigger", "未知")},
          {"manual_capture", truthy_at(log, "manual_capture") ? "是" : "否"},
          {"api_error", text_or(log, "api_error", "")},
          {"analysis_html", analysis.empty() ? "<p>（无分析内容）</p>" : render_markdown(analysis)},
          {"raw_json", raw_json_view(without_nulls)}};
}

Json LogOps::get_log_entry(const Json& entry_id) {
  const std::string id = trim(arg_text(entry_id));
  if (ascii_digits(id)) {
    const std::size_t first = id.find_first_not_of('0');
    if (first != std::string::npos) {
      const std::string wanted = id.substr(first);
      // The first match is the answer, so the listing ends at the page that holds it.
      std::optional<Json> match;
      fetch_cloud_logs(std::nullopt, std::nullopt, 10000, [&](const Json& log) {
        if (id_text(log) != wanted) return true;
        match = log;
        return false;
      });
      give_back_free_memory();
      if (match) {
        try {
          return format_cloud_log_entry(*match);
        } catch (const std::exception&) {
          // Falls through to the local files.
        }
      }
    }
  }

  std::optional<LogEntry> entry;
  try {
    entry = load_log_entry_by_id(LogFolders{cloud_.paths().LOG_DIR, options_.home}, id);
  } catch (const std::exception& e) {
    return {{"analysis_html", "<p>读取这条日志失败。</p>"},
            {"raw_json", std::string("读取失败：") + failure_kind(e) + ": " + e.what()},
            {"api_error", std::string("读取失败：") + e.what()}};
  }
  if (!entry) {
    return {{"analysis_html", "<p>没有找到这条日志。</p>"},
            {"raw_json", ""},
            {"api_error", "日志不存在"}};
  }

  std::string raw_json;
  const auto bytes = read_file(entry->path);
  const auto parsed = bytes ? parse_json(*bytes) : std::nullopt;
  if (!bytes) {
    raw_json = "读取失败：无法读取文件 " + path_utf8(entry->path);
  } else if (!parsed || !utf8_valid(*bytes)) {
    raw_json = "读取失败：文件不是有效的 UTF-8 JSON";
  } else {
    raw_json = raw_json_view(*parsed);
  }
  return {{"id", entry->id},
          {"display_time", entry->display_time},
          {"file_name", path_utf8(entry->path.filename())},
          {"model", entry->model.empty() ? "无" : entry->model},
          {"trigger", entry->trigger.empty() ? "未知" : entry->trigger},
          {"manual_capture", entry->manual_capture ? "是" : "否"},
          {"api_error", entry->api_error},
          {"analysis_html", render_markdown(entry->analysis)},
          {"raw_json", raw_json}};
}

}  // namespace qa
