#include "backend/capture/png.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"

namespace qa {
namespace {

RawImage gradient(int w, int h, int channels) {
  RawImage img{w, h, channels, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img.pixels.push_back(static_cast<std::uint8_t>(x * 7 + y));
      img.pixels.push_back(static_cast<std::uint8_t>(y * 13));
      img.pixels.push_back(static_cast<std::uint8_t>(x ^ y));
      if (channels == 4) img.pixels.push_back(static_cast<std::uint8_t>(x));
    }
  return img;
}

TEST(Png, RgbRoundTripIsLossless) {
  const RawImage img = gradient(37, 19, 3);
  const std::string png = encode_png(img);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(decode_png(png, 3), img);
}

TEST(Png, AlphaIsDropped) {
  const RawImage rgba = gradient(5, 4, 4);
  const RawImage decoded = decode_png(encode_png(rgba), 3);
  EXPECT_EQ(decoded, to_rgb(rgba));
  EXPECT_EQ(decoded.channels, 3);
  // Read back as RGBA the picture is opaque.
  const RawImage as_rgba = decode_png(encode_png(rgba), 4);
  EXPECT_EQ(as_rgba.pixels[3], 255);
}

TEST(Png, RejectsBrokenInput) {
  EXPECT_THROW(decode_png("not a png"), std::runtime_error);
  std::string png = encode_png(gradient(8, 8, 3));
  EXPECT_THROW(decode_png(png.substr(0, png.size() / 2)), std::runtime_error);
  RawImage bad{3, 3, 3, std::vector<std::uint8_t>(5)};
  EXPECT_THROW(encode_png(bad), std::runtime_error);
}

TEST(Png, BenchScreensSurviveReencoding) {
  const std::filesystem::path dir = QA_SOURCE_DIR "/../shared/bench-screens";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no bench screens";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    const RawImage img = decode_png(*read_file(entry.path()), 3);
    EXPECT_EQ(decode_png(encode_png(img), 3), img) << entry.path();
  }
}

}  // namespace
}  // namespace qa
