#pragma once
// Whole-file reads and writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qa {

// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Writes bytes to path + ".tmp" in the same folder, then renames it over path, so a
// reader sees the old or the new content, never a part. Throws std::runtime_error
// (with the path) on failure; the temporary file is removed then.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Plain truncating write; throws std::runtime_error on failure.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qa
