#pragma once
// Whole-file reads and writes.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace qa {

enum class ReadFailure { none, missing, not_a_file, too_large, unreadable };

struct FileRead {
  std::optional<std::string> bytes;  // set exactly when failure is none
  ReadFailure failure = ReadFailure::none;
};

// Reads a regular file whole, refusing one above max_bytes. A directory or any other
// non-regular file is a failure, never an empty file.
FileRead read_file_checked(const std::filesystem::path& path,
                           std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// The file's bytes; nullopt when it cannot be read (see read_file_checked).
std::optional<std::string> read_file(const std::filesystem::path& path);

// Writes bytes to a temporary file of its own in the same folder, then renames it over
// path, so a reader sees the old or the new content, never a part. Writers of one path
// in this process are serialised; a temporary name is never shared, so writers in other
// processes cannot collide either. Throws std::runtime_error (with the path) on
// failure; the temporary file is removed then.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Plain truncating write; throws std::runtime_error on failure.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Adds bytes at the end, making the file when missing; throws std::runtime_error on
// failure.
void append_file(const std::filesystem::path& path, std::string_view bytes);

// Holds the lock that write_file_atomic takes for path, so that a read-modify-write of
// the file is not interleaved with another writer in this process.
class FileWriteLock {
 public:
  explicit FileWriteLock(const std::filesystem::path& path);
  ~FileWriteLock();
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

 private:
  std::size_t slot_;
};

// Removes the temporary files that write_file_atomic leaves in folder when the process
// dies mid-write, those last written before older_than (a writer of another copy of the
// program may be between its write and its rename). Returns how many went.
std::size_t remove_stale_temp_files(const std::filesystem::path& folder,
                                    std::filesystem::file_time_type older_than);

// A path from outside must be text the file system can take as it is: no NUL (it would
// cut the name short) and valid UTF-8.
bool is_acceptable_path_text(std::string_view text);

}  // namespace qa
