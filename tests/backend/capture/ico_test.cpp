#include "backend/capture/ico.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/capture/rgba_png.h"

namespace qa {
namespace {

void put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A w × h picture whose pixel (x, y) has red x*10, green y*10, blue 7 and alpha 255,
// with the pixels where (x + y) is divisible by 3 transparent.
RawImage pattern(int w, int h) {
  RawImage img{w, h, 4, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool clear = (x + y) % 3 == 0;
      img.pixels.insert(img.pixels.end(), {std::uint8_t(x * 10), std::uint8_t(y * 10), 7,
                                           std::uint8_t(clear ? 0 : 255)});
    }
  return img;
}

// The icon-file bitmap form: header, colours bottom-up, then the AND mask. 32 bits
// stores alpha; 24 and 8 bits rely on the mask (8 bits through a palette of the
// picture's colours, so the picture must have at most 256 of them).
std::string bitmap_entry(const RawImage& img, int bpp) {
  std::string out;
  put(out, 40, 4);
  put(out, img.width, 4);
  put(out, img.height * 2, 4);
  put(out, 1, 2);
  put(out, bpp, 2);
  put(out, 0, 4);
  put(out, 0, 4);
  put(out, 0, 4);
  put(out, 0, 4);
  std::vector<std::uint32_t> palette;
  auto colour = [&](int x, int y) {
    const std::uint8_t* p = img.pixels.data() + (y * img.width + x) * 4;
    return std::uint32_t(p[2]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]) << 16;
  };
  if (bpp == 8) {
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (std::find(palette.begin(), palette.end(), colour(x, y)) == palette.end())
          palette.push_back(colour(x, y));
    put(out, static_cast<std::uint32_t>(palette.size()), 4);  // colours used
  } else {
    put(out, 0, 4);
  }
  put(out, 0, 4);
  for (auto c : palette) put(out, c, 4);
  for (int y = img.height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.pixels.data() + (y * img.width + x) * 4;
      if (bpp == 8) {
        row.push_back(static_cast<char>(std::find(palette.begin(), palette.end(), colour(x, y)) -
                                        palette.begin()));
      } else {
        put(row, colour(x, y), 3);
        if (bpp == 32) row.push_back(static_cast<char>(p[3]));
      }
    }
    while (row.size() % 4) row.push_back(0);
    out += row;
  }
  for (int y = img.height - 1; y >= 0; --y) {
    std::string row((img.width + 31) / 32 * 4, '\0');
    for (int x = 0; x < img.width; ++x)
      if (img.pixels[(y * img.width + x) * 4 + 3] == 0) row[x / 8] |= char(0x80 >> (x % 8));
    out += row;
  }
  return out;
}

struct IcoEntry {
  int listed_w;
  int listed_h;
  int bpp;
  std::string data;
};

std::string ico(const std::vector<IcoEntry>& entries) {
  std::string out;
  put(out, 0, 2);
  put(out, 1, 2);
  put(out, static_cast<std::uint32_t>(entries.size()), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (const auto& e : entries) {
    put(out, e.listed_w == 256 ? 0 : e.listed_w, 1);
    put(out, e.listed_h == 256 ? 0 : e.listed_h, 1);
    put(out, 0, 2);
    put(out, 1, 2);
    put(out, e.bpp, 2);
    put(out, static_cast<std::uint32_t>(e.data.size()), 4);
    put(out, offset, 4);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const auto& e : entries) out += e.data;
  return out;
}

IcoEntry png_entry(int side) { return {side, side, 32, encode_png_rgba(pattern(side, side))}; }
IcoEntry bmp_entry(int side, int bpp) {
  return {side, side, bpp, bitmap_entry(pattern(side, side), bpp)};
}

TEST(Ico, EveryStorageFormDecodesToTheSamePicture) {
  for (const IcoEntry& entry :
       {png_entry(16), bmp_entry(16, 32), bmp_entry(16, 24), bmp_entry(5, 24), bmp_entry(16, 8)}) {
    EXPECT_EQ(decode_ico(ico({entry})), pattern(entry.listed_w, entry.listed_h))
        << entry.listed_w << " px, " << entry.bpp << " bpp";
  }
}

TEST(Ico, PicksThirtyTwoThenSixteenThenTheFirst) {
  struct Case {
    std::vector<IcoEntry> entries;
    int expected_side;
  };
  const std::vector<Case> cases = {
      {{png_entry(48), bmp_entry(16, 32), bmp_entry(32, 24), png_entry(64)}, 32},
      {{png_entry(48), bmp_entry(16, 24), png_entry(64)}, 16},
      {{png_entry(48), png_entry(24)}, 48},
      // 0 in the directory means 256.
      {{{256, 256, 32, encode_png_rgba(pattern(256, 256))}, png_entry(24)}, 256},
  };
  for (const Case& c : cases) {
    const RawImage got = decode_ico(ico(c.entries));
    EXPECT_EQ(got.width, c.expected_side);
    EXPECT_EQ(got, pattern(c.expected_side, c.expected_side));
  }
}

TEST(Ico, OfEqualSizesTheDeepestColourWins) {
  RawImage other = pattern(32, 32);
  other.pixels[0] = 99;
  const std::string file = ico({{32, 32, 24, bitmap_entry(other, 24)}, bmp_entry(32, 32)});
  EXPECT_EQ(decode_ico(file), pattern(32, 32));
}

TEST(Ico, DamagedFilesThrow) {
  const std::string good = ico({bmp_entry(16, 24)});
  std::string wrong_type = good;
  wrong_type[2] = 2;  // a cursor file
  std::string beyond = good;
  beyond[6 + 12] = static_cast<char>(0xff);  // data offset past the end
  std::string huge = good;
  huge[6 + 16 + 4] = 0;  // width 0 in the bitmap header
  std::string compressed = good;
  compressed[6 + 16 + 16] = 1;
  for (const std::string& bad :
       {std::string(), std::string("not an icon at all"), good.substr(0, 10),
        good.substr(0, good.size() - 8), wrong_type, beyond, huge, compressed,
        ico({{16, 16, 32, std::string("\x89PNG\r\n\x1a\n broken", 16)}})}) {
    EXPECT_THROW(decode_ico(bad), std::runtime_error);
  }
  EXPECT_THROW(load_ico("/nonexistent/logo.ico"), std::runtime_error);
}

}  // namespace
}  // namespace qa
