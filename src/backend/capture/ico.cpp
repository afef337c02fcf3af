#include "backend/capture/ico.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "backend/capture/png.h"
#include "core/files.h"

namespace qa {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr int kMaxSide = 256;  // the directory cannot describe more

[[noreturn]] void damaged(const char* what) {
  throw std::runtime_error(std::string("图标文件无效：") + what);
}

std::uint32_t le(std::string_view b, std::size_t at, int n) {
  if (at + n > b.size()) damaged("数据不完整");
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

struct Entry {
  int width;
  int height;
  int bit_count;
  std::string_view data;
};

std::vector<Entry> read_directory(std::string_view file) {
  if (le(file, 0, 2) != 0 || le(file, 2, 2) != 1) damaged("不是 ICO 文件");
  const std::uint32_t count = le(file, 4, 2);
  if (count == 0) damaged("没有图像");
  std::vector<Entry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 16;
    const int w = static_cast<int>(le(file, at, 1));
    const int h = static_cast<int>(le(file, at + 1, 1));
    const std::uint32_t size = le(file, at + 8, 4);
    const std::uint32_t offset = le(file, at + 12, 4);
    if (offset > file.size() || size > file.size() - offset) damaged("图像超出文件");
    entries.push_back({w == 0 ? kMaxSide : w, h == 0 ? kMaxSide : h,
                       static_cast<int>(le(file, at + 6, 2)), file.substr(offset, size)});
  }
  return entries;
}

// 32 × 32, else 16 × 16, else the first; of equal sizes the deepest colour.
const Entry& choose(const std::vector<Entry>& entries) {
  for (int side : {32, 16}) {
    const Entry* best = nullptr;
    for (const Entry& e : entries)
      if (e.width == side && e.height == side && (!best || e.bit_count > best->bit_count))
        best = &e;
    if (best) return *best;
  }
  return entries.front();
}

RawImage decode_bitmap(std::string_view d) {
  const std::uint32_t header_size = le(d, 0, 4);
  const auto width = static_cast<std::int32_t>(le(d, 4, 4));
  const auto double_height = static_cast<std::int32_t>(le(d, 8, 4));
  const int bpp = static_cast<int>(le(d, 14, 2));
  const std::uint32_t compression = le(d, 16, 4);
  std::uint32_t colours_used = le(d, 32, 4);
  if (header_size < 40 || header_size > d.size()) damaged("位图头无效");
  // The height counts the colour rows and the mask rows; a negative one would be
  // top-down, which icons do not use.
  if (width <= 0 || width > kMaxSide || double_height <= 0 || double_height % 2 != 0 ||
      double_height / 2 > kMaxSide)
    damaged("位图尺寸无效");
  if (compression != 0) damaged("不支持压缩的位图");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) damaged("不支持的颜色深度");
  const int w = width;
  const int h = double_height / 2;

  std::size_t at = header_size;
  std::vector<std::uint32_t> palette;
  if (bpp <= 8) {
    const std::uint32_t max_colours = 1u << bpp;
    if (colours_used == 0 || colours_used > max_colours) colours_used = max_colours;
    for (std::uint32_t i = 0; i < colours_used; ++i, at += 4) palette.push_back(le(d, at, 4));
  }
  const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  const std::size_t mask_stride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  const std::size_t colour_at = at;
  const std::size_t mask_at = colour_at + stride * h;
  // A 32-bit image carries its own alpha; the others need the mask.
  const bool has_mask = d.size() >= mask_at + mask_stride * h;
  if (d.size() < mask_at || (bpp != 32 && !has_mask)) damaged("位图数据不完整");

  RawImage out{w, h, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    const std::size_t row = colour_at + stride * (h - 1 - y);  // bottom-up
    const std::size_t mrow = mask_at + mask_stride * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = out.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      std::uint32_t bgra = 0;  // as stored: blue, green, red, alpha from the low byte
      if (bpp >= 24) {
        bgra = le(d, row + static_cast<std::size_t>(x) * (bpp / 8), bpp / 8);
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * bpp;
        const unsigned byte = static_cast<std::uint8_t>(d[row + bit / 8]);
        const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        bgra = index < palette.size() ? palette[index] : 0;
      }
      p[0] = static_cast<std::uint8_t>(bgra >> 16);
      p[1] = static_cast<std::uint8_t>(bgra >> 8);
      p[2] = static_cast<std::uint8_t>(bgra);
      if (bpp == 32) {
        p[3] = static_cast<std::uint8_t>(bgra >> 24);
      } else {
        const unsigned mbyte = static_cast<std::uint8_t>(d[mrow + x / 8]);
        p[3] = ((mbyte >> (7 - x % 8)) & 1) ? 0 : 255;  // a set bit is transparent
      }
    }
  }
  return out;
}

}  // namespace

RawImage decode_ico(std::string_view bytes) {
  const std::vector<Entry> entries = read_directory(bytes);
  const Entry& entry = choose(entries);
  if (entry.data.starts_with(kPngSignature)) return decode_png(entry.data, 4);
  return decode_bitmap(entry.data);
}

RawImage load_ico(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  if (!bytes) throw std::runtime_error("无法读取图标文件：" + path.string());
  return decode_ico(*bytes);
}

}  // namespace qa
