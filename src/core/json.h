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

// Reads a JSON file leniently: a missing, unreadable or damaged file, or one that does
// not hold an object, gives an empty object.
Json read_json_object_file(const std::filesystem::path& path);

}  // namespace qa
