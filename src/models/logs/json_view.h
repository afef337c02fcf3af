#pragma once
// Shortens long strings of a record (Base64 screenshots above all) before the record is
// shown as indented JSON text.

#include <cstddef>

#include "backend/runtime/constants.h"
#include "core/json.h"

namespace qa {

// The same structure; strings longer than max_string code points are folded: image data
// URLs keep their head and show the payload's length and digest, others are cut.
Json compact_json_for_view(const Json& value, std::size_t max_string = RAW_JSON_VIEW_MAX_STRING);

}  // namespace qa
