#include "models/reports/report_logs.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "core/paged_fetch.h"
#include "core/text.h"

namespace qa {
namespace {

void report(const StatusSink& on_status, const std::string& line) {
  if (on_status) on_status(line);
}

std::string envelope_message(const Json& envelope) {
  const Json* m = find_member(envelope, "message");
  if (!m || !truthy(*m)) return "未知错误";
  return m->is_string() ? m->get<std::string>() : dump_line(*m);
}

// recorded_at when it is a text, else "".
std::string recorded_at(const Json& record) { return string_at(record, "recorded_at"); }

// The first n code points of recorded_at when it holds at least n, else fallback.
std::optional<std::string> recorded_prefix(const Json& record, std::size_t n) {
  const Json* v = find_member(record, "recorded_at");
  if (!v || !v->is_string()) return std::nullopt;
  const std::string& s = v->get_ref<const std::string&>();
  if (utf8_length(s) < n) return std::nullopt;
  return utf8_prefix(s, n);
}

// Code points 12 and 13 of recorded_at read as a whole number (blanks around allowed).
std::optional<long long> record_hour(const Json& record) {
  auto head = recorded_prefix(record, 13);
  if (!head) return std::nullopt;
  const std::u32string cps = utf8_decode(*head);
  const std::u32string two = cps.substr(11, 2);
  std::size_t b = 0;
  std::size_t e = two.size();
  while (b < e && is_unicode_space(two[b])) ++b;
  while (e > b && is_unicode_space(two[e - 1])) --e;
  bool negative = false;
  if (b < e && (two[b] == U'+' || two[b] == U'-')) negative = two[b++] == U'-';
  if (b == e) return std::nullopt;
  long long value = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (!is_unicode_decimal(two[i])) return std::nullopt;
    value = value * 10 + unicode_digit_value(two[i]);
  }
  return negative ? -value : value;
}

// Only analysed, not skipped records enter the report.
bool describes_activity(const Json& record) {
  if (!record.is_object() || truthy_at(record, "llm_skipped")) return false;
  const Json* analysis = find_member(record, "analysis");
  return analysis && analysis->is_string() && !trim(analysis->get<std::string>()).empty();
}

std::string sample_day(const Json& record) {
  return recorded_prefix(record, 10).value_or("未知日期");
}

// Counts in order of first occurrence, then ordered by count, highest first, stably.
template <class Key>
std::vector<std::pair<Key, long long>> counts_by_frequency(const std::vector<Key>& keys) {
  std::vector<std::pair<Key, long long>> counts;
  for (const Key& k : keys) {
    auto it =
        std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == k; });
    if (it == counts.end()) {
      counts.emplace_back(k, 1);
    } else {
      ++it->second;
    }
  }
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return counts;
}

}  // namespace

void fetch_user_logs(CloudAPI& cloud, const std::string& start_date, const std::string& end_date,
                     const StatusSink& on_status,
                     const std::function<void(const Json& record)>& take) {
  std::size_t collected = 0;
  auto fetch = [&](long long page) {
    return cloud.get_user_logs(start_date, end_date, REPORT_LOGS_PAGE_SIZE, page);
  };
  auto consume = [&](long long page, Json envelope) -> PageVerdict {
    if (!truthy_at(envelope, "success")) {
      report(on_status, "拉取日志失败：" + envelope_message(envelope));
      return {};
    }
    const Json* data = find_member(envelope, "data");
    if (!data || !data->is_array() || data->empty()) return {};
    for (const Json& record : *data) take(record);
    collected += data->size();
    const Json* pages_value = find_member(envelope, "pages");
    const long long pages = pages_value ? whole_number(*pages_value).value_or(1) : 1;
    report(on_status, "已拉取 " + std::to_string(collected) + " 条日志（第 " +
                          std::to_string(page) + "/" + std::to_string(pages) + " 页）");
    if (page >= pages) return {};
    return {.more = true, .pages = pages};
  };
  try {
    fetch_pages_in_order(fetch, consume);
  } catch (const std::exception& e) {
    report(on_status, std::string("拉取日志异常：") + e.what());
  }
}

std::vector<Json> fetch_all_user_logs(CloudAPI& cloud, const std::string& start_date,
                                      const std::string& end_date, const StatusSink& on_status) {
  std::vector<Json> all;
  fetch_user_logs(cloud, start_date, end_date, on_status,
                  [&](const Json& record) { all.push_back(record); });
  return all;
}

std::vector<std::size_t> sample_positions(std::size_t n, std::size_t max_per_day) {
  std::vector<std::size_t> out;
  if (n <= max_per_day) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(i);
    return out;
  }
  std::set<std::size_t> kept{0, n - 1};
  const double step = static_cast<double>(n) / static_cast<double>(max_per_day);
  for (std::size_t i = 1; i + 1 < max_per_day; ++i) {
    kept.insert(static_cast<std::size_t>(static_cast<double>(i) * step));
  }
  return {kept.begin(), kept.end()};
}

std::vector<Json> compress_logs(const std::vector<Json>& logs, std::size_t max_per_day) {
  std::map<std::string, std::vector<const Json*>> by_day;  // ascending day text
  for (const Json& record : logs) {
    if (describes_activity(record)) by_day[sample_day(record)].push_back(&record);
  }
  std::vector<Json> out;
  for (auto& [day, records] : by_day) {
    std::stable_sort(records.begin(), records.end(), [](const Json* a, const Json* b) {
      return recorded_at(*a) < recorded_at(*b);
    });
    for (std::size_t pos : sample_positions(records.size(), max_per_day)) {
      out.push_back(*records[pos]);
    }
  }
  return out;
}

Json text_members(const Json& record) {
  Json out = Json::object();
  if (const Json* v = find_member(record, "recorded_at")) out["recorded_at"] = *v;
  if (const Json* v = find_member(record, "analysis")) out["analysis"] = *v;
  return out;
}

void LogSampler::add(const Json& record) {
  ++added_;
  if (!describes_activity(record)) return;
  const SpillFile::Slice slice = spill_.append(text_members(record).dump());
  by_day_[sample_day(record)].push_back({recorded_at(record), slice});
}

std::vector<Json> LogSampler::finish() {
  std::vector<Json> out;
  for (auto& [day, held] : by_day_) {
    std::ranges::stable_sort(
        held, [](const Held& a, const Held& b) { return a.recorded_at < b.recorded_at; });
    for (std::size_t pos : sample_positions(held.size(), max_per_day_)) {
      out.push_back(Json::parse(spill_.read(held[pos].slice)));
    }
  }
  by_day_.clear();
  return out;
}

std::string build_logs_text(const std::vector<Json>& logs) {
  std::string out;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const Json& record = logs[i];
    std::string time;
    if (auto head = recorded_prefix(record, 16)) {
      time = replace_all(*head, "T", " ");
    } else if (const Json* v = find_member(record, "recorded_at"); v && !v->is_null()) {
      time = v->is_string() ? v->get<std::string>() : dump_line(*v);
    }
    if (i > 0) out += "\n";
    out += time + " - " + trim(string_at(record, "analysis"));
  }
  return out;
}

bool truncate_logs_text(std::string& text) {
  if (utf8_length(text) <= MAX_LOGS_TEXT_LEN) return false;
  text = utf8_prefix(text, MAX_LOGS_TEXT_LEN) + std::string(LOGS_TRUNCATION_NOTICE);
  return true;
}

ReportFeatures analyze_logs_features(const std::vector<Json>& logs, std::string_view,
                                     std::string_view) {
  ReportFeatures f;
  if (logs.empty()) return f;
  std::vector<std::string> days;
  std::vector<long long> hours;
  for (const Json& record : logs) {
    days.push_back(recorded_prefix(record, 10).value_or("未知"));
    if (auto hour = record_hour(record)) hours.push_back(*hour);
  }
  const auto day_counts = counts_by_frequency(days);
  f.days = static_cast<long long>(day_counts.size());
  f.avg_per_day =
      std::stod(format_one_decimal(static_cast<double>(logs.size()) / static_cast<double>(f.days)));
  f.max_day = day_counts.front().first;
  f.max_count = day_counts.front().second;
  f.min_day = day_counts.back().first;
  f.min_count = day_counts.back().second;

  const auto hour_counts = counts_by_frequency(hours);
  if (!hour_counts.empty()) {
    f.peak_hours.clear();
    for (std::size_t i = 0; i < hour_counts.size() && i < 3; ++i) {
      if (i > 0) f.peak_hours += ", ";
      f.peak_hours += std::to_string(hour_counts[i].first) + ":00(" +
                      std::to_string(hour_counts[i].second) + "条)";
    }
  }
  return f;
}

void add_idle_totals(CloudAPI& cloud, const std::string& start_date, const std::string& end_date,
                     ReportFeatures& features) {
  try {
    const Json envelope = cloud.get_idle_stats(start_date, end_date);
    if (!truthy_at(envelope, "success")) return;
    const Json* data = find_member(envelope, "data");
    auto total = [&](std::string_view key) -> long long {
      const Json* v = data ? find_member(*data, key) : nullptr;
      return v ? whole_number(*v).value_or(0) : 0;
    };
    features.idle_seconds_total = total("total_idle_seconds");
    features.idle_sessions_total = total("total_idle_sessions");
  } catch (...) {
    // Without idle totals the prompt simply has no idle line.
  }
}

}  // namespace qa
