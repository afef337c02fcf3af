#pragma once
// Where the bench screens are: QA_BENCH_SCREENS, else the shared folder beside the
// checkout. A missing folder is said once on stderr, so that an empty table is not
// mistaken for a result.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qa_bench {

inline std::filesystem::path bench_screens_dir() {
  if (const char* dir = std::getenv("QA_BENCH_SCREENS"); dir && *dir) return dir;
  return QA_SOURCE_DIR "/../shared/bench-screens";
}

// The PNG files of the bench screens in name order; empty (and said) when missing.
inline std::vector<std::filesystem::path> bench_screen_files() {
  const std::filesystem::path dir = bench_screens_dir();
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".png") files.push_back(e.path());
  if (files.empty())
    std::fprintf(stderr, "bench screens missing: no PNG files in %s (set QA_BENCH_SCREENS)\n",
                 dir.string().c_str());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace qa_bench
