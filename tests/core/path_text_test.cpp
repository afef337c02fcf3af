#include "core/path_text.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(PathText, Utf8OnEverySystem) {
  const std::pair<std::u8string, std::string> cases[] = {
      {u8"updates", "updates"},
      {u8"C:/Users/张三/AppData/Roaming", "C:/Users/张三/AppData/Roaming"},
      {u8"wexmoor-windows-1.2.1.exe", "wexmoor-windows-1.2.1.exe"},
      {u8"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(path_utf8(std::filesystem::path(in)), out) << out;
}

}  // namespace
}  // namespace qa
