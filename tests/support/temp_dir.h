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

}  // namespace qa::test
