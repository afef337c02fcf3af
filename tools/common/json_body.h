#pragma once
// Request bodies as JSON, refusing nesting deep enough to exhaust a thread's stack
// when the value is later written or walked.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace qa::tools {

inline constexpr std::size_t MAX_BODY_NESTING = 256;

// nullopt when the text is not JSON or nests lists and objects deeper than max_depth.
std::optional<Json> parse_body(std::string_view text, std::size_t max_depth = MAX_BODY_NESTING);

}  // namespace qa::tools
