#pragma once
// Environment variables as UTF-8 text.

#include <optional>
#include <string>

namespace qa {

// nullopt when unset. Windows reads the variable wide, so that a Chinese user folder
// survives (the narrow form would give the ANSI code page's question marks).
std::optional<std::string> environment_text(const char* name);

}  // namespace qa
