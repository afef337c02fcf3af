#pragma once
// How a single setting value is accepted, shared by the layered readers and by the
// recorder when it applies the cloud's settings, so both judge a value the same way.

#include <optional>
#include <string>

#include "core/json.h"

namespace qa {

// The whole-number rule, then limited to lo..hi; nullopt when the value does not
// convert (or is missing: value == nullptr).
std::optional<int> clamped_whole_number(const Json* value, int lo, int hi);

// The trimmed text when value is a text with non-blank content, else nullopt.
std::optional<std::string> nonblank_text(const Json* value);

// The text when value is a text naming one of ARK_MODELS exactly, else nullopt.
std::optional<std::string> listed_ark_model(const Json* value);

}  // namespace qa
