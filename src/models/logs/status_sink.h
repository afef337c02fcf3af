#pragma once
// Where status lines for the user go: the engine's parts and the log jobs take one.

#include <functional>
#include <string>

namespace qa {

// Takes one status line; safe to call from any thread.
using StatusSink = std::function<void(const std::string&)>;

}  // namespace qa
