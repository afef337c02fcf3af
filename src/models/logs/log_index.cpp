#include "models/logs/log_index.h"

#include <algorithm>
#include <system_error>

#include "backend/runtime/paths.h"
#include "core/files.h"
#include "core/path_text.h"
#include "core/text.h"

namespace qa {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ACTIVITY_FILE_PREFIX;
constexpr std::string_view kSuffix = ACTIVITY_FILE_SUFFIX;

fs::path expand_home(const fs::path& p, const fs::path& home) {
  const std::u8string s = p.u8string();
  if (s == u8"~") return home;
  if (s.size() >= 2 && s[0] == u8'~' && (s[1] == u8'/' || s[1] == u8'\\')) {
    return home / fs::path(s.substr(2));
  }
  return p;
}

// "a/b/" and "a/./b" name the same folder as "a/b".
fs::path comparable(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
  return n;
}

bool is_non_blank_string(const Json* v) {
  return v && v->is_string() && !trim(v->get<std::string>()).empty();
}

std::string trimmed_string_at(const Json& obj, std::string_view key) {
  return trim(string_at(obj, key));
}

}  // namespace

std::vector<fs::path> candidate_log_dirs(const LogFolders& folders) {
  std::vector<fs::path> out;
  for (const fs::path& dir :
       {expand_home(folders.log_dir, folders.home),
        expand_home(folders.home / "Library" / "Application Support" / "WexmoorActivity" / "log",
                    folders.home)}) {
    const fs::path normal = comparable(dir);
    bool seen = std::any_of(out.begin(), out.end(),
                            [&](const fs::path& p) { return comparable(p) == normal; });
    if (!seen) out.push_back(dir);
  }
  return out;
}

std::vector<fs::path> iter_activity_log_paths(const fs::path& log_dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(log_dir, ec)) return out;
  for (fs::directory_iterator it(log_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = path_utf8(it->path().filename());
    if (is_activity_file_name(name) && !it->is_directory(ec)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
    return path_utf8(a.filename()) < path_utf8(b.filename());
  });
  return out;
}

std::vector<fs::path> iter_activity_log_paths(const LogFolders& folders) {
  std::vector<fs::path> out;
  for (const fs::path& dir : candidate_log_dirs(folders)) {
    auto files = iter_activity_log_paths(dir);
    out.insert(out.end(), files.begin(), files.end());
  }
  return out;
}

std::optional<TimePoint> parse_recorded_at(const Json& value) {
  if (!is_non_blank_string(&value)) return std::nullopt;
  return parse_iso(replace_all(value.get<std::string>(), "Z", "+00:00"));
}

std::pair<std::string, std::string> behavior_from_log_data(const Json& data) {
  if (is_non_blank_string(find_member(data, "analysis"))) {
    return {trimmed_string_at(data, "analysis"), ""};
  }
  const std::string error = trimmed_string_at(data, "api_error");
  if (truthy_at(data, "llm_skipped")) {
    std::vector<std::string> lines;
    if (is_non_blank_string(find_member(data, "llm_skip_reason"))) {
      lines.push_back("[跳过] " + trimmed_string_at(data, "llm_skip_reason"));
    }
    if (is_non_blank_string(find_member(data, "llm_skip_note"))) {
      lines.push_back(trimmed_string_at(data, "llm_skip_note"));
    }
    if (lines.empty() && !error.empty()) lines.push_back(error);
    if (lines.empty()) return {"（本条未进行模型分析）", error};
    std::string joined = lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) joined += "\n" + lines[i];
    return {joined, error};
  }
  if (!error.empty()) return {"[错误] " + error, error};
  return {"（无行为描述）", ""};
}

std::optional<LogEntry> log_entry_from_path(const fs::path& path) {
  auto text = read_file(path);
  if (!text || !utf8_valid(*text)) return std::nullopt;
  auto data = parse_json(*text);
  if (!data || !data->is_object()) return std::nullopt;
  const Json* recorded_at = find_member(*data, "recorded_at");
  auto dt = recorded_at ? parse_recorded_at(*recorded_at) : std::nullopt;
  if (!dt) return std::nullopt;
  LogEntry e;
  e.id = path_utf8(path.stem());
  e.path = path;
  e.dt = *dt;
  e.display_time = format_local(*dt, "%Y-%m-%d %H:%M:%S");
  e.day = local_date(*dt);
  std::tie(e.analysis, e.api_error) = behavior_from_log_data(*data);
  e.model = string_at(*data, "model");
  e.trigger = string_at(*data, "capture_trigger");
  e.manual_capture = truthy_at(*data, "manual_capture");
  return e;
}

bool is_valid_log_entry_id(std::string_view entry_id) {
  if (entry_id.size() <= kPrefix.size() || !entry_id.starts_with(kPrefix)) return false;
  return std::all_of(entry_id.begin() + kPrefix.size(), entry_id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
  });
}

std::optional<LogEntry> load_log_entry_by_id(const LogFolders& folders, std::string_view entry_id) {
  if (!is_valid_log_entry_id(entry_id)) return std::nullopt;
  const std::string file_name = std::string(entry_id) + std::string(kSuffix);
  for (const fs::path& dir : candidate_log_dirs(folders)) {
    std::error_code ec;
    const fs::path candidate = dir / file_name;
    if (fs::is_regular_file(candidate, ec)) return log_entry_from_path(candidate);
  }
  return std::nullopt;
}

std::pair<int, int> add_month(int year, int month, int delta) {
  const long long count = static_cast<long long>(year) * 12 + month - 1 + delta;
  long long y = count / 12;
  long long m = count % 12;
  if (m < 0) {
    m += 12;
    y -= 1;
  }
  return {static_cast<int>(y), static_cast<int>(m + 1)};
}

}  // namespace qa
