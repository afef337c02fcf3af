#include "api/desktop_api/pdf_file.h"

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

TEST(SaveBase64File, WritesTheSameBytesWithOrWithoutADataUrlHead) {
  test::TempDir dir;
  const std::string pdf = std::string("%PDF-1.4\n\x00\xff binary", 19);
  const std::string b64 = base64_encode(pdf);
  save_base64_file(b64, dir.path() / "bare.pdf");
  save_base64_file("data:application/pdf;base64," + b64, dir.path() / "head.pdf");
  save_base64_file(b64.substr(0, 8) + "\n" + b64.substr(8), dir.path() / "wrapped.pdf");
  EXPECT_EQ(read_file(dir.path() / "bare.pdf"), pdf);
  EXPECT_EQ(read_file(dir.path() / "head.pdf"), pdf);
  EXPECT_EQ(read_file(dir.path() / "wrapped.pdf"), pdf);
}

TEST(SaveBase64File, RefusesWrongPaddingAndUnwritablePaths) {
  test::TempDir dir;
  EXPECT_THROW(save_base64_file("QUJDRA", dir.path() / "x.pdf"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.pdf"));
  EXPECT_THROW(save_base64_file("QUJD", dir.path() / "missing" / "x.pdf"), std::runtime_error);
}

}  // namespace
}  // namespace qa
