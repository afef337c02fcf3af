#include "core/json.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/files.h"
#include "core/path_text.h"
#include "core/text.h"

namespace qa {
namespace {

constexpr auto kReplace = Json::error_handler_t::replace;

std::optional<long long> parse_decimal(std::string_view text) {
  std::string t = trim(text);
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  unsigned long long acc = 0;
  bool saturated = false;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (acc > (std::numeric_limits<unsigned long long>::max() - 9) / 10) saturated = true;
    if (!saturated) acc = acc * 10 + static_cast<unsigned>(c - '0');
  }
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (negative) {
    if (saturated || acc > kMax + 1) return std::numeric_limits<long long>::min();
    return acc == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(acc);
  }
  if (saturated || acc > kMax) return std::numeric_limits<long long>::max();
  return static_cast<long long>(acc);
}

void write_line(const Json& v, std::string& out) {
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : v.items()) {
      if (!first) out += ", ";
      first = false;
      out += Json(key).dump(-1, ' ', false, kReplace);
      out += ": ";
      write_line(item, out);
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += ", ";
      first = false;
      write_line(item, out);
    }
    out += ']';
  } else {
    out += v.dump(-1, ' ', false, kReplace);
  }
}

}  // namespace

std::optional<long long> whole_number(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_unsigned()) {
    auto u = value.get<unsigned long long>();
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    return u > kMax ? std::numeric_limits<long long>::max() : static_cast<long long>(u);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    d = std::trunc(d);
    if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
  }
  if (value.is_string()) return parse_decimal(value.get_ref<const std::string&>());
  return std::nullopt;
}

bool truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<long long>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<unsigned long long>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return !value.empty();
    default:
      return false;
  }
}

const Json* find_member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool truthy_at(const Json& obj, std::string_view key) {
  const Json* v = find_member(obj, key);
  return v != nullptr && truthy(*v);
}

std::string string_at(const Json& obj, std::string_view key, std::string_view fallback) {
  const Json* v = find_member(obj, key);
  if (v != nullptr && v->is_string()) return v->get<std::string>();
  return std::string(fallback);
}

std::string dump_pretty(const Json& value) { return value.dump(2, ' ', false, kReplace); }

std::string dump_line(const Json& value) {
  std::string out;
  write_line(value, out);
  return out;
}

std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, kReplace); }

bool json_depth_within_limit(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::optional<Json> parse_json(std::string_view text) {
  if (!json_depth_within_limit(text)) return std::nullopt;
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

JsonFileRead read_json_file(const std::filesystem::path& path, std::string_view kind,
                            std::size_t max_bytes) {
  JsonFileRead out;
  FileRead read = read_file_checked(path, max_bytes);
  switch (read.failure) {
    case ReadFailure::none:
      break;
    case ReadFailure::missing:
      return out;
    case ReadFailure::too_large:
      out.problem = concat({kind, "过大，已忽略：", path_utf8(path), "（上限 ",
                            std::to_string(max_bytes >> 20), " MiB）"});
      return out;
    case ReadFailure::not_a_file:
      out.problem = concat({kind, "不是普通文件，已忽略：", path_utf8(path)});
      return out;
    case ReadFailure::unreadable:
      out.problem = concat({kind, "无法读取，已忽略：", path_utf8(path)});
      return out;
  }
  auto parsed = parse_json(*read.bytes);
  if (parsed && parsed->is_object()) out.object = std::move(*parsed);
  return out;
}

Json read_json_object_file(const std::filesystem::path& path) {
  return std::move(read_json_file(path).object);
}

}  // namespace qa
