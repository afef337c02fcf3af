#include "core/guarded.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qa {
namespace {

// Readers racing a writer see one whole value or the other, never a mix.
TEST(GuardedTest, ReadersSeeOnlyWholeValues) {
  const std::string a(4096, 'a');
  const std::string b(8192, 'b');
  Guarded<std::optional<std::string>> value(a);
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i)
      value.set(i % 3 == 2 ? std::nullopt : std::optional(i % 2 ? b : a));
  });
  std::vector<std::thread> readers;
  std::vector<int> torn(4, 0);
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      for (int i = 0; i < 2000; ++i) {
        const std::optional<std::string> seen = value.get();
        if (seen && *seen != a && *seen != b) ++torn[r];
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace qa
