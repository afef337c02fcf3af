#include "support/temp_dir.h"

#include "common/unique_path.h"

namespace qa::test {

TempDir::TempDir()
    : path_(tools::make_unique_folder(std::filesystem::temp_directory_path(), "qa-test-")) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool try_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
  std::error_code ec;
  std::filesystem::is_directory(target)
      ? std::filesystem::create_directory_symlink(target, link, ec)
      : std::filesystem::create_symlink(target, link, ec);
  return !ec;
#else
  std::filesystem::is_directory(target) ? std::filesystem::create_directory_symlink(target, link)
                                        : std::filesystem::create_symlink(target, link);
  return true;
#endif
}

}  // namespace qa::test
