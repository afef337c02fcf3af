#include "core/spill_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qa {
namespace {

TEST(SpillFile, GivesBackEachSliceWhileAppendsAndReadsInterleave) {
  SpillFile spill;
  std::vector<std::pair<SpillFile::Slice, std::string>> parked;
  for (int i = 0; i < 300; ++i) {
    const std::string bytes = std::string(static_cast<std::size_t>(i % 7) * 100, 'a' + i % 26) +
                              "记录" + std::to_string(i) + std::string(1, '\0');
    parked.emplace_back(spill.append(bytes), bytes);
    if (i % 5 == 0) {
      const auto& [slice, want] = parked[static_cast<std::size_t>(i) / 2];
      ASSERT_EQ(spill.read(slice), want) << i;
    }
  }
  for (const auto& [slice, want] : parked) ASSERT_EQ(spill.read(slice), want);
  EXPECT_EQ(spill.read(spill.append("")), "");
  EXPECT_THROW(spill.read({parked.back().first.offset, 1 << 20}), std::out_of_range);
}

}  // namespace
}  // namespace qa
