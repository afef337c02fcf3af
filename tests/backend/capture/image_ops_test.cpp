#include "backend/capture/image_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "backend/capture/png.h"
#include "core/files.h"

namespace qa {
namespace {

const std::filesystem::path kFixtures = QA_SOURCE_DIR "/tests/support/fixtures/lanczos";

RawImage fixture(const std::string& name, int channels) {
  const auto bytes = read_file(kFixtures / name);
  if (!bytes) throw std::runtime_error("missing fixture " + name);
  return decode_png(*bytes, channels);
}

TEST(ToRgba, RgbBecomesOpaqueAndRgbaIsKept) {
  const RawImage rgb{2, 1, 3, {1, 2, 3, 4, 5, 6}};
  EXPECT_EQ(to_rgba(rgb), (RawImage{2, 1, 4, {1, 2, 3, 255, 4, 5, 6, 255}}));
  const RawImage rgba{1, 1, 4, {9, 8, 7, 6}};
  EXPECT_EQ(to_rgba(rgba), rgba);
  EXPECT_THROW(to_rgba(RawImage{2, 2, 3, {1, 2}}), std::runtime_error);
}

// Pillow's LANCZOS result for the same source (make_references.py), sample by sample.
// Both compute in the same fixed point, so they agree to within rounding.
TEST(ResizeLanczos, MatchesPillow) {
  struct Case {
    const char* source;
    int channels;
    int width;
    int height;
  };
  for (const Case& c : {Case{"source_rgba", 4, 36, 36}, Case{"source_rgba", 4, 18, 18},
                        Case{"source_rgba", 4, 50, 20}, Case{"source_rgb", 3, 36, 36},
                        Case{"source_rgb", 3, 7, 30}}) {
    const std::string label =
        std::string(c.source) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
    const RawImage source = fixture(std::string(c.source) + ".png", c.channels);
    const RawImage expected =
        fixture(label.substr(0, label.find(' ')) + "_" + std::to_string(c.width) + "x" +
                    std::to_string(c.height) + ".png",
                c.channels);
    const RawImage got = resize_lanczos(source, c.width, c.height);
    ASSERT_EQ(got.width, c.width) << label;
    ASSERT_EQ(got.height, c.height) << label;
    ASSERT_EQ(got.channels, c.channels) << label;
    int worst = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
      // A fully transparent pixel's colour carries nothing.
      if (c.channels == 4 && expected.pixels[i - i % 4 + 3] == 0 && i % 4 != 3) continue;
      worst = std::max(worst, std::abs(int(got.pixels[i]) - int(expected.pixels[i])));
    }
    EXPECT_LE(worst, 1) << label;
  }
}

TEST(ResizeLanczos, SameSizeKeepsPixelsAndBadSizesThrow) {
  const RawImage source = fixture("source_rgb.png", 3);
  EXPECT_EQ(resize_lanczos(source, source.width, source.height), source);
  EXPECT_THROW(resize_lanczos(source, 0, 5), std::runtime_error);
}

TEST(DrawRectangleOutline, DrawsInwardAndClips) {
  RawImage image{8, 8, 4, std::vector<std::uint8_t>(8 * 8 * 4, 0)};
  draw_rectangle_outline(image, 1, 1, 9, 6, {10, 20, 30, 255}, 2);
  auto alpha = [&](int x, int y) { return image.pixels[(y * 8 + x) * 4 + 3]; };
  std::string rows;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) rows += alpha(x, y) ? '#' : '.';
    rows += '/';
  }
  // The right edge (x 8 and 9) lies outside the image.
  EXPECT_EQ(rows, "......../.#######/.#######/.##...../.##...../.#######/.#######/......../");
  EXPECT_EQ(image.pixels[(1 * 8 + 1) * 4], 10);
}

}  // namespace
}  // namespace qa
