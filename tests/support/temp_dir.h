#pragma once
// A fresh folder under the system's temp folder, removed with everything in it.

#include <filesystem>
#include <string>

namespace qa::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A symbolic link to a file or folder for a test. Throws where links are made; false
// where this platform's C++ runtime cannot make any (mingw-w64's on Windows), so the
// test goes on without it.
bool try_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace qa::test
