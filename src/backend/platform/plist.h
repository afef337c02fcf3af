#pragma once
// Property lists, held as JSON values: dict -> object (key order kept), array ->
// array, string -> string, true/false -> boolean, integer and real -> number. Dates
// come back as their text, data as its decoded bytes.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace qa {

// Apple's XML format, tab-indented like the system's own writers. Text is escaped;
// throws std::invalid_argument for what a plist cannot hold (null, control
// characters in text, invalid UTF-8, a real that is not finite).
std::string write_plist_xml(const Json& value);

// Reads the XML or the binary ("bplist00") format; nullopt when the bytes are neither.
std::optional<Json> parse_plist(std::string_view bytes);

}  // namespace qa
