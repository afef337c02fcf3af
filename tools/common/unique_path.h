#pragma once
// New folders and files under a random name, made exclusively so that two processes
// never share one.

#include <filesystem>
#include <string_view>

namespace qa::tools {

// dir / (prefix + 12 random letters), created empty. Throws std::runtime_error.
std::filesystem::path make_unique_folder(const std::filesystem::path& dir, std::string_view prefix);
std::filesystem::path make_unique_file(const std::filesystem::path& dir, std::string_view prefix);

}  // namespace qa::tools
