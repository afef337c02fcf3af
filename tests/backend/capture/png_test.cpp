#include "backend/capture/png.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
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

TEST(Png, RepeatedRowsRoundTrip) {
  // Runs of equal rows, at the top, in the middle and at the bottom; in the RGBA
  // source the rows differ only in alpha, which must not matter.
  for (int channels : {3, 4}) {
    RawImage img = gradient(23, 12, channels);
    const std::size_t row = 23 * static_cast<std::size_t>(channels);
    for (int y : {1, 2, 6, 7, 11}) {
      std::copy_n(img.pixels.begin() + (y - 1) * row, row, img.pixels.begin() + y * row);
      if (channels == 4) img.pixels[y * row + 3] ^= 0x55;
    }
    EXPECT_EQ(decode_png(encode_png(img), 3), to_rgb(img)) << channels;
  }
}

// A valid PNG whose header claims another size (its checksum made right again).
std::string with_claimed_size(std::string png, std::uint32_t width, std::uint32_t height) {
  auto put32 = [&png](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put32(16, width);
  put32(20, height);
  put32(29, static_cast<std::uint32_t>(libdeflate_crc32(0, png.data() + 12, 17)));
  return png;
}

// The header's size is what the decoder would allocate: a small file claiming a huge
// image is refused before that, while the most compressible real capture still reads.
TEST(Png, AClaimedSizeTheBytesCannotHoldIsRefusedFirst) {
  const std::string small = encode_png(gradient(8, 8, 3));
  const struct {
    std::uint32_t width, height;
    const char* message;
  } cases[] = {
      {16000, 16000, "PNG 图像过大：16000x16000"},
      {8000, 8000, "PNG 数据不完整"},
      {100000, 10, "PNG: "},
  };
  for (const auto& c : cases) {
    try {
      decode_png(with_claimed_size(small, c.width, c.height));
      ADD_FAILURE() << c.width << "x" << c.height << " decoded";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  RawImage white{3840, 2160, 3, std::vector<std::uint8_t>(3840 * 2160 * 3, 255)};
  EXPECT_EQ(decode_png(encode_png(white), 3), white);
}

TEST(Png, RejectsBrokenInput) {
  EXPECT_THROW(decode_png("not a png"), std::runtime_error);
  std::string png = encode_png(gradient(8, 8, 3));
  EXPECT_THROW(decode_png(png.substr(0, png.size() / 2)), std::runtime_error);
  RawImage bad{3, 3, 3, std::vector<std::uint8_t>(5)};
  EXPECT_THROW(encode_png(bad), std::runtime_error);
  EXPECT_THROW(encode_png(PixelFrame(bad)), std::runtime_error);
  EXPECT_THROW(encode_png(PixelFrame()), std::runtime_error);
}

// PNG colour type from the IHDR chunk.
int colour_type(const std::string& png) { return static_cast<unsigned char>(png.at(25)); }

// An RGB picture of `colours` distinct colours (grey ones when `grey`) in runs of two,
// its last row a copy of the one above, and the odd one out at the very last pixel.
RawImage picture(int w, int h, int colours, bool grey, bool last_pixel_coloured = false) {
  RawImage img{w, h, 3, {}};
  for (int i = 0; i < w * h; ++i) {
    const int c = (std::min(i, w * (h - 1) - w + i % w) / 2) % colours;
    const auto v = static_cast<std::uint8_t>(c);
    img.pixels.insert(img.pixels.end(), {v, static_cast<std::uint8_t>(grey ? v : c >> 8),
                                         static_cast<std::uint8_t>(grey ? v : 77)});
  }
  if (last_pixel_coloured) img.pixels[img.pixels.size() - 2] ^= 1;
  return img;
}

// The same pixels as a grab in the display system's 32-bit layout.
PixelFrame as_bgrx(const RawImage& rgb, std::vector<std::uint8_t>& memory, bool* released) {
  const std::size_t n = static_cast<std::size_t>(rgb.width) * rgb.height;
  memory.assign(n * 4 + 8, 0xAA);  // a stride with padding at each row's end
  const std::size_t stride = static_cast<std::size_t>(rgb.width) * 4;
  for (std::size_t i = 0; i < n; ++i) {
    memory[i * 4] = rgb.pixels[i * 3 + 2];
    memory[i * 4 + 1] = rgb.pixels[i * 3 + 1];
    memory[i * 4 + 2] = rgb.pixels[i * 3];
  }
  return PixelFrame(rgb.width, rgb.height, PixelFrame::Layout::bgrx, stride, memory.data(),
                    [released] { *released = true; });
}

TEST(Png, ColourTypeFollowsThePixelsAndRoundTrips) {
  struct Case {
    const char* name;
    RawImage image;
    int type;
  };
  const Case cases[] = {
      {"grey", picture(61, 17, 200, true), 0},
      {"one grey", picture(5, 5, 1, true), 0},
      {"grey but the last pixel", picture(61, 17, 200, true, true), 3},
      {"256 colours", picture(64, 16, 256, false), 3},
      {"257 colours", picture(64, 17, 257, false), 2},
      {"gradient", gradient(37, 19, 3), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string from_rgb = encode_png(c.image);
    EXPECT_EQ(colour_type(from_rgb), c.type);
    EXPECT_EQ(decode_png(from_rgb, 3), c.image);
    EXPECT_EQ(decode_png(encode_png(PixelFrame(c.image)), 3), c.image);

    RawImage rgba{c.image.width, c.image.height, 4, {}};
    for (std::size_t i = 0; i < c.image.pixels.size(); i += 3)
      rgba.pixels.insert(rgba.pixels.end(), {c.image.pixels[i], c.image.pixels[i + 1],
                                             c.image.pixels[i + 2], static_cast<std::uint8_t>(i)});
    EXPECT_EQ(colour_type(encode_png(rgba)), c.type);
    EXPECT_EQ(decode_png(encode_png(PixelFrame(rgba)), 3), c.image);

    std::vector<std::uint8_t> memory;
    bool released = false;
    const std::string from_grab = encode_png(as_bgrx(c.image, memory, &released));
    EXPECT_TRUE(released);
    EXPECT_EQ(colour_type(from_grab), c.type);
    EXPECT_EQ(decode_png(from_grab, 3), c.image);
  }
}

// Pictures of two megabytes and more are compressed in strips joined into one stream;
// noise makes the compressor store blocks, flat parts and patterns make Huffman blocks.
TEST(Png, LargePicturesRoundTripThroughJoinedStrips) {
  std::uint32_t seed = 12345;
  auto noise = [&] {
    return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  };
  const int w = 1000, h = 1100;  // 3.3 MB of rows: three strips
  RawImage img{w, h, 3, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool noisy = y % 400 < 150;
      const auto v = static_cast<std::uint8_t>(y % 17 < 3 ? 255 : x % 9 * 20 + y % 5);
      img.pixels.insert(img.pixels.end(), {noisy ? noise() : v, v, noisy ? noise() : v});
    }
  const std::string png = encode_png(img);
  EXPECT_EQ(colour_type(png), 2);
  EXPECT_EQ(decode_png(png, 3), img);
}

TEST(Png, BenchScreensSurviveReencoding) {
  const char* env = std::getenv("QA_BENCH_SCREENS");
  const std::filesystem::path dir =
      env && *env ? std::filesystem::path(env) : QA_SOURCE_DIR "/../shared/bench-screens";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no bench screens";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    const RawImage img = decode_png(*read_file(entry.path()), 3);
    EXPECT_EQ(decode_png(encode_png(img), 3), img) << entry.path();
  }
}

}  // namespace
}  // namespace qa
