#include "api/desktop_api/day_timeline.h"

#include <algorithm>
#include <array>

#include "api/desktop_api/api_args.h"
#include "api/desktop_api/log_calendar.h"
#include "core/text.h"
#include "models/logs/log_index.h"

namespace qa {

namespace {

constexpr long long kDaySeconds = 24 * 3600;
constexpr std::size_t kSnippetLead = 24;
constexpr std::size_t kSnippetChars = 80;

std::string member_text(const Json& record, std::string_view key) {
  const Json* v = find_member(record, key);
  return v == nullptr || v->is_null() ? "" : arg_text(*v);
}

// Heading, list and emphasis marks of the model's Markdown say nothing in one line.
std::string without_marks(std::string_view line) {
  std::string text = trim(line);
  std::size_t hashes = 0;
  while (hashes < text.size() && text[hashes] == '#') ++hashes;
  if (hashes > 0 && hashes < text.size() && text[hashes] == ' ') text = trim(text.substr(hashes));
  if (text.size() > 1 && (text[0] == '-' || text[0] == '*') && text[1] == ' ')
    text = trim(text.substr(2));
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits > 0 && digits + 1 < text.size() && (text[digits] == '.' || text[digits] == ')') &&
      text[digits + 1] == ' ')
    text = trim(text.substr(digits + 2));
  return replace_all(replace_all(text, "**", ""), "`", "");
}

// Where the first sentence ends (past its mark), or npos.
std::size_t sentence_end(std::string_view text) {
  static constexpr std::array<std::string_view, 5> wide = {"。", "！", "？", "!", "?"};
  std::size_t end = std::string_view::npos;
  for (const auto mark : wide) {
    const std::size_t at = text.find(mark);
    if (at != std::string_view::npos) end = std::min(end, at + mark.size());
  }
  // A full stop ends an English sentence only before a blank: "v1.2" is not an end.
  const std::size_t stop = text.find(". ");
  if (stop != std::string_view::npos) end = std::min(end, stop + 1);
  return end;
}

std::optional<long long> second_of_day(TimePoint t, const Date& day) {
  const auto midnight = from_local(day.year, day.month, day.day);
  if (!midnight) return std::nullopt;
  const long long s = std::chrono::duration_cast<std::chrono::seconds>(t - *midnight).count();
  return std::clamp<long long>(s, 0, kDaySeconds - 1);
}

Json monitor_names(const Json& record) {
  Json names = Json::array();
  const Json* meta = find_member(record, "screenshot_metadata");
  if (meta != nullptr && meta->is_array()) {
    for (const auto& m : *meta) {
      const std::string name = member_text(m, "display_name");
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

std::string status_of(const Json& record) {
  if (truthy_at(record, "llm_skipped")) return "skipped";
  if (!trim(member_text(record, "api_error")).empty()) return "failed";
  if (trim(member_text(record, "analysis")).empty()) return "failed";
  return "ok";
}

struct Span {
  long long start, end;  // seconds of the day
};

// The idle sessions of the day's statistics, as spans of the day, in time order.
std::vector<Span> idle_spans(const Json& idle, const Date& day) {
  std::vector<Span> spans;
  const Json* data = find_member(idle, "data");
  const Json* records = data == nullptr ? nullptr : find_member(*data, "records");
  if (records == nullptr || !records->is_array()) return spans;
  const auto midnight = from_local(day.year, day.month, day.day);
  if (!midnight) return spans;
  const long long base =
      std::chrono::duration_cast<std::chrono::seconds>(midnight->time_since_epoch()).count();
  for (const auto& r : *records) {
    const Json* sessions = find_member(r, "sessions_json");
    if (sessions == nullptr || !sessions->is_array()) continue;
    for (const auto& s : *sessions) {
      const Json* start = find_member(s, "start");
      const Json* end = find_member(s, "end");
      const long long a = start ? whole_number(*start).value_or(0) : 0;
      const long long b = end ? whole_number(*end).value_or(0) : 0;
      if (b <= a) continue;
      const long long from = std::max<long long>(a - base, 0);
      const long long to = std::min<long long>(b - base, kDaySeconds);
      if (to > from) spans.push_back({from, to});
    }
  }
  std::ranges::sort(spans, {}, &Span::start);
  return spans;
}

long long overlap(const std::vector<Span>& spans, long long from, long long to) {
  long long total = 0;
  long long covered = from;  // spans may overlap one another: count each second once
  for (const auto& s : spans) {
    const long long a = std::max(s.start, covered);
    const long long b = std::min(s.end, to);
    if (b > a) {
      total += b - a;
      covered = b;
    }
  }
  return total;
}

std::string clock_text(long long second) {
  const int s = static_cast<int>(std::clamp<long long>(second, 0, kDaySeconds - 1));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

long long idle_total(const Json& idle) {
  const Json* data = find_member(idle, "data");
  const Json* v = data == nullptr ? nullptr : find_member(*data, "total_idle_seconds");
  return v == nullptr ? 0 : whole_number(*v).value_or(0);
}

// Records whose time reads come first, in time order; the others keep their order.
bool earlier(const Json& a, const Json& b) {
  const bool ta = a["second_of_day"].is_number(), tb = b["second_of_day"].is_number();
  if (ta != tb) return ta;
  return ta && a["second_of_day"].get<long long>() < b["second_of_day"].get<long long>();
}

std::size_t back_code_points(std::string_view text, std::size_t at, std::size_t n) {
  while (at > 0 && n > 0) {
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    --n;
  }
  return at;
}

}  // namespace

std::string first_sentence(std::string_view description, std::size_t max_chars) {
  const std::string text = trim(description);
  std::string_view rest = text;
  std::string line, heading;
  // The first line that says something once its marks are gone; a heading only names
  // a section, so it serves only when nothing else follows.
  while (line.empty() && !rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view raw = rest.substr(0, nl);
    line = without_marks(raw);
    if (!line.empty() && trim(raw).starts_with('#')) {
      if (heading.empty()) heading = line;
      line.clear();
    }
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
  if (line.empty()) line = heading;
  const std::size_t end = sentence_end(line);
  if (end != std::string::npos) line.resize(end);
  return one_line_excerpt(line, max_chars);
}

Json record_preview(const Json& record, const Date& day) {
  const std::string recorded_at = member_text(record, "recorded_at");
  const auto t = parse_iso(recorded_at);
  const auto stamp = local_stamp(recorded_at);
  const auto [description, error] = behavior_from_log_data(record);
  const auto second = t ? second_of_day(*t, day) : std::nullopt;
  return {{"id", member_text(record, "id")},
          {"recorded_at", recorded_at},
          {"time", stamp ? stamp->time : recorded_at},
          {"second_of_day", second ? Json(*second) : Json(nullptr)},
          {"preview", first_sentence(description)},
          {"trigger", member_text(record, "capture_trigger")},
          {"manual", truthy_at(record, "manual_capture")},
          {"monitors", monitor_names(record)},
          {"status", status_of(record)},
          {"error", trim(error)}};
}

Json day_timeline_payload(const std::string& day_key, const Date& day, const Json& records,
                          const Json& idle) {
  std::vector<Json> entries;
  for (const auto& r : records) entries.push_back(record_preview(r, day));
  // By the time of day; records whose time does not read go last, as they came.
  std::ranges::stable_sort(entries, earlier);

  const bool idle_ok = truthy_at(idle, "success");
  const std::vector<Span> spans = idle_ok ? idle_spans(idle, day) : std::vector<Span>{};
  Json idle_json = Json::array();
  for (const auto& s : spans) {
    idle_json.push_back({{"start_second", s.start},
                         {"end_second", s.end},
                         {"start", clock_text(s.start)},
                         {"end", clock_text(std::min(s.end, kDaySeconds - 1))},
                         {"duration", s.end - s.start}});
  }

  std::optional<long long> first, last;
  long long failed = 0, skipped = 0;
  for (const auto& e : entries) {
    if (e["status"] == "failed") ++failed;
    if (e["status"] == "skipped") ++skipped;
    if (!e["second_of_day"].is_number()) continue;
    const long long s = e["second_of_day"].get<long long>();
    if (!first) first = s;
    last = s;
  }
  const long long idle_seconds = idle_ok ? idle_total(idle) : 0;
  Json numbers = {{"record_count", entries.size()},
                  {"failed_count", failed},
                  {"skipped_count", skipped},
                  {"first_activity", first ? Json(clock_text(*first)) : Json(nullptr)},
                  {"last_activity", last ? Json(clock_text(*last)) : Json(nullptr)},
                  {"idle_seconds", idle_seconds},
                  {"idle_sessions", idle_json.size()},
                  {"active_seconds", nullptr}};
  if (first) {
    // Between the first and the last record, less the idle time inside that stretch.
    const long long idle_inside =
        spans.empty() ? std::min(idle_seconds, *last - *first) : overlap(spans, *first, *last);
    numbers["active_seconds"] = std::max<long long>(0, *last - *first - idle_inside);
  }

  Json payload = {{"success", true},
                  {"day", day_key},
                  {"prev_day", format_date(add_days(day, -1))},
                  {"next_day", format_date(add_days(day, 1))},
                  {"count", entries.size()},
                  {"numbers", std::move(numbers)},
                  {"idle_spans", std::move(idle_json)},
                  {"idle_error", nullptr},
                  {"entries", Json(entries)}};
  if (!idle_ok) payload["idle_error"] = member_text(idle, "message");
  return payload;
}

std::vector<Date> search_days(const LogSearch& search) {
  std::vector<Date> days;
  for (Date d = search.end; d >= search.start; d = add_days(d, -1)) days.push_back(d);
  return days;
}

Json search_day(const Json& records, const LogSearch& search, const Date& day) {
  const std::string needle = ascii_lower(search.query);
  std::vector<Json> hits;
  for (const auto& r : records) {
    const std::string description = behavior_from_log_data(r).first;
    const std::string lower = ascii_lower(description);
    const std::size_t at = lower.find(needle);
    if (needle.empty() || at == std::string::npos) continue;
    const std::size_t from = back_code_points(description, at, kSnippetLead);
    std::string snippet =
        one_line_excerpt(std::string_view(description).substr(from), kSnippetChars);
    if (from > 0) snippet = "…" + snippet;
    const Json preview = record_preview(r, day);
    hits.push_back({{"id", preview["id"]},
                    {"time", preview["time"]},
                    {"second_of_day", preview["second_of_day"]},
                    {"snippet", snippet}});
  }
  // Newest first, like the day groups.
  std::ranges::stable_sort(hits, earlier);
  std::ranges::reverse(hits);
  return Json(hits);
}

}  // namespace qa
