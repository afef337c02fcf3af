#pragma once
// Paths as UTF-8 text, for the registry, JSON and the user. path::string() would use
// the ANSI code page on Windows, which mangles (or refuses) folders such as a Chinese
// user or install folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace qa {

inline std::string path_utf8(const std::filesystem::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

// The other way: UTF-8 text (from the environment, JSON or the user) as a path.
inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace qa
