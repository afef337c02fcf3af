#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

// Each write is one letter repeated, so a reader can tell a whole file from a mix.
std::string content_of(int writer, int round) {
  return std::string(4096 + round, static_cast<char>('a' + writer));
}

TEST(FilesThreaded, ConcurrentAtomicWritesOfOneFileAllSucceedAndReadWhole) {
  if (test::running_under_wine()) {
    GTEST_SKIP() << "needs a real Windows: Wine cannot replace a file that another handle "
                    "holds open, which a real Windows allows to readers that share delete";
  }
  test::TempDir dir;
  const auto path = dir.path() / "update_state.json";
  write_file_atomic(path, content_of(0, 0));
  constexpr int kWriters = 8;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (writing) {
      auto text = read_file(path);
      if (!text || text->empty() || text->find_first_not_of(text->front()) != std::string::npos)
        ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        try {
          write_file_atomic(path, content_of(w, r));
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  writing = false;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

}  // namespace
}  // namespace qa
