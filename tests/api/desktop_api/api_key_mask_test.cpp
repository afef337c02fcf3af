#include "api/desktop_api/api_key_mask.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(MaskApiKey, ShowsAtMostTheLastFourCharacters) {
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"", ""},
      {"short", "********"},
      {"12345678901", "********"},
      {"123456789012", "********9012"},
      {"0f3c6a2e-1b7d-4e59-9a8c-77d0e1f2a3b4", "********a3b4"},
      {"密钥密钥密钥密钥密钥密钥", "********密钥密钥"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_api_key(c.key), c.want) << c.key;
}

}  // namespace
}  // namespace qa
