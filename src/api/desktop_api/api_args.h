#pragma once
// How operations read the texts the page sends, as values or as members of a payload.

#include <string>
#include <string_view>

#include "core/json.h"

namespace qa {

// A text as it is; null as ""; any other value written as compact JSON.
std::string arg_text(const Json& value);
// payload[key] as arg_text with Unicode white space trimmed; "" when the payload is
// not an object or lacks the key.
std::string payload_text(const Json& payload, std::string_view key);

}  // namespace qa
