#include "support/temp_dir.h"

#include "common/unique_path.h"

namespace qa::test {

TempDir::TempDir()
    : path_(tools::make_unique_folder(std::filesystem::temp_directory_path(), "qa-test-")) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace qa::test
