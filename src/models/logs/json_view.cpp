#include "models/logs/json_view.h"

#include <string>
#include <string_view>

#include "core/crypto.h"
#include "core/text.h"

namespace qa {
namespace {

constexpr std::string_view kBase64Marker = ";base64,";

std::string fold_string(const std::string& s, std::size_t max_string) {
  const std::size_t length = utf8_length(s);
  if (length <= max_string) return s;
  const auto marker = s.find(kBase64Marker);
  if (s.starts_with("data:image/") && marker != std::string::npos) {
    const std::string_view payload = std::string_view(s).substr(marker + kBase64Marker.size());
    std::string ascii;
    ascii.reserve(payload.size());
    for (char c : payload) {
      if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    }
    return s.substr(0, marker) + ";base64,<已折叠 " + std::to_string(utf8_length(payload)) +
           " 个 base64 字符，sha256前16位=" + sha256_hex(ascii).substr(0, 16) +
           "；完整内容见本地日志 JSON 文件>";
  }
  return utf8_prefix(s, max_string) + "<已折叠 " + std::to_string(length - max_string) + " 个字符>";
}

}  // namespace

Json compact_json_for_view(const Json& value, std::size_t max_string) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items())
      out[key] = compact_json_for_view(item, max_string);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(compact_json_for_view(item, max_string));
    return out;
  }
  if (value.is_string()) return fold_string(value.get<std::string>(), max_string);
  return value;
}

}  // namespace qa
