#pragma once
// The program's JSON type and the few rules every layer applies to JSON values.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qa {

// Member order is kept on parse and on write.
using Json = nlohmann::ordered_json;

// Whole-number rule: integers as they are, fractions cut toward zero, true/false as
// 1/0, texts holding a decimal integer (surrounding white space allowed). Anything
// else (null, lists, objects, NaN, infinities, other texts) does not convert. Values
// beyond the 64-bit range saturate.
std::optional<long long> whole_number(const Json& value);

// Truth of a JSON value: true, non-zero numbers, non-empty texts, lists and objects.
bool truthy(const Json& value);
// Truth of obj[key]; a missing key or a non-object counts as not set.
bool truthy_at(const Json& obj, std::string_view key);

// obj[key] when obj is an object holding key, else nullptr.
const Json* find_member(const Json& obj, std::string_view key);
// obj[key] as text when it is a string, else fallback.
std::string string_at(const Json& obj, std::string_view key, std::string_view fallback = "");

// Two-space indentation, non-ASCII text written as it is, ", " never at line ends.
// Invalid UTF-8 in texts is replaced by U+FFFD instead of failing.
std::string dump_pretty(const Json& value);
// One line: members and elements separated by ", ", names followed by ": ",
// non-ASCII text kept.
std::string dump_line(const Json& value);
// Compact form without any spaces (wire format of request bodies).
std::string dump_compact(const Json& value);

// Arrays and objects nested deeper than this are refused: writing or walking such a
// value recurses once per level and would overflow the stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Whether no array or object in text is nested deeper than kMaxJsonDepth; text need
// not be valid JSON.
bool json_depth_within_limit(std::string_view text);

// Parses text; nullopt when it is not valid JSON or nested too deeply.
std::optional<Json> parse_json(std::string_view text);

// A JSON file of our own (settings, the session, state): its object ({} when the file is
// missing, not a regular file, unreadable, larger than max_bytes, not valid UTF-8 JSON or
// not an object) and, for a file that is there but was refused or could not be read, a
// status line that names it; `kind` starts that line ("本地配置文件", "状态文件").
// The open never waits (a FIFO, a device), and no more than max_bytes are read.
struct JsonFileRead {
  Json object = Json::object();
  std::optional<std::string> problem;
};
// These files hold a few fields or prompts; anything near this is not one of them.
inline constexpr std::size_t MAX_JSON_FILE_BYTES = 1024 * 1024;
JsonFileRead read_json_file(const std::filesystem::path& path, std::string_view kind = "状态文件",
                            std::size_t max_bytes = MAX_JSON_FILE_BYTES);

// read_json_file's object alone, for readers that have nowhere to report to.
Json read_json_object_file(const std::filesystem::path& path);

}  // namespace qa
