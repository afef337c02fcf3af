#include "backend/capture/png.h"

#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "core/owned_threads.h"

namespace qa {

namespace {

// Screens are flat colours and text: rows left unfiltered compress best (adaptive
// filtering, even a choice between None, Up and Sub by a cheap score, costs 5-15 %
// in size on them). The one filter that pays is Up on a row equal to the row above:
// it turns the row into zeros that deflate codes as a near run, where an unfiltered
// copy costs long far-distance matches (a 4K row is 11520 bytes, a third of the
// window). Over libdeflate's level 6, levels 7-9 save at most 2 % for 20-250 % more
// time; levels 10-12 save 5-12 %, but even in eight strips on parallel cores level 10
// took 0.21-0.55 times Pillow's time on the bench screens (level 6: 0.04-0.11) and
// raised a tick's peak memory from 11 to 21 MB at 1080p and from 35 to 58 MB at 4K.
constexpr int kDeflateLevel = 6;
constexpr std::size_t kStripBytes = 1 << 20;
constexpr std::size_t kMaxStrips = 8;

using Layout = PixelFrame::Layout;

// Where the encoder reads pixels from.
struct Source {
  int width = 0;
  int height = 0;
  Layout layout = Layout::rgb;
  std::size_t stride = 0;
  const std::uint8_t* data = nullptr;
  const std::uint8_t* row(std::size_t y) const { return data + y * stride; }
};

struct Rgb {
  std::uint8_t r, g, b;
  std::uint32_t key() const { return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b; }
};

template <Layout L>
Rgb pixel_at(const std::uint8_t* row, std::size_t x) {
  if constexpr (L == Layout::rgb) {
    const std::uint8_t* p = row + x * 3;
    return {p[0], p[1], p[2]};
  } else if constexpr (L == Layout::rgba) {
    const std::uint8_t* p = row + x * 4;
    return {p[0], p[1], p[2]};
  } else {
    const std::uint8_t* p = row + x * 4;
    return {p[2], p[1], p[0]};
  }
}

// Calls f with the layout as a compile-time constant, so that the pixel loops are
// written once and compiled per layout.
template <typename F>
decltype(auto) with_layout(Layout layout, F&& f) {
  switch (layout) {
    case Layout::rgba:
      return f(std::integral_constant<Layout, Layout::rgba>{});
    case Layout::bgrx:
      return f(std::integral_constant<Layout, Layout::bgrx>{});
    case Layout::rgb:
      break;
  }
  return f(std::integral_constant<Layout, Layout::rgb>{});
}

enum class ColourType : std::uint8_t { grey = 0, rgb = 2, palette = 3 };  // PNG's numbers

// At most 256 colours in an open-addressed table four times that size.
class Palette {
 public:
  // False when the colour would be the 257th.
  bool add(std::uint32_t key) {
    std::size_t slot = find(key);
    if (keys_[slot] == key + 1) return true;
    if (count_ == 256) return false;
    keys_[slot] = key + 1;
    index_[slot] = static_cast<std::uint8_t>(count_);
    colours_[count_++] = key;
    return true;
  }
  std::uint8_t index_of(std::uint32_t key) const { return index_[find(key)]; }
  int size() const { return count_; }
  std::uint32_t colour(int i) const { return colours_[static_cast<std::size_t>(i)]; }

 private:
  std::size_t find(std::uint32_t key) const {
    std::size_t slot = (key * 0x9E3779B1u) >> 22;
    while (keys_[slot] != 0 && keys_[slot] != key + 1) slot = (slot + 1) & 1023;
    return slot;
  }
  std::array<std::uint32_t, 1024> keys_{};  // colour + 1; 0 = free
  std::array<std::uint8_t, 1024> index_{};
  std::array<std::uint32_t, 256> colours_{};
  int count_ = 0;
};

// The smallest lossless colour type; the scan stops at the first pixel that rules
// out both grey and a palette.
template <Layout L>
ColourType choose_colour_type(const Source& src, Palette& palette) {
  bool grey = true, fits = true;
  std::uint32_t last = 0xffffffffu;
  const std::size_t w = static_cast<std::size_t>(src.width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(src.height); ++y) {
    const std::uint8_t* row = src.row(y);
    for (std::size_t x = 0; x < w; ++x) {
      const Rgb p = pixel_at<L>(row, x);
      const std::uint32_t key = p.key();
      if (key == last) continue;
      last = key;
      grey = grey && p.r == p.g && p.g == p.b;
      fits = fits && palette.add(key);
      if (!grey && !fits) return ColourType::rgb;
    }
  }
  return grey ? ColourType::grey : fits ? ColourType::palette : ColourType::rgb;
}

std::size_t bytes_per_pixel(ColourType type) { return type == ColourType::rgb ? 3 : 1; }

// Writes the filter rows (a filter-type byte, then the row) into `out`, which may be
// the source's own memory when the source has four bytes a pixel: every write then
// lands at or before the byte it replaces, behind the reading.
template <Layout L>
void write_rows(const Source& src, ColourType type, const Palette& palette, std::uint8_t* out) {
  const std::size_t w = static_cast<std::size_t>(src.width);
  const std::size_t line = w * bytes_per_pixel(type) + 1;
  for (std::size_t y = 0; y < static_cast<std::size_t>(src.height); ++y) {
    const std::uint8_t* in = src.row(y);
    std::uint8_t* dst = out + y * line + 1;
    if constexpr (L == Layout::rgb) {
      if (type == ColourType::rgb) {
        std::memmove(dst, in, w * 3);
        dst[-1] = 0;
        continue;
      }
    }
    switch (type) {
      case ColourType::rgb:
        for (std::size_t x = 0; x < w; ++x) {
          const Rgb p = pixel_at<L>(in, x);
          dst[x * 3] = p.r;
          dst[x * 3 + 1] = p.g;
          dst[x * 3 + 2] = p.b;
        }
        break;
      case ColourType::grey:
        for (std::size_t x = 0; x < w; ++x) dst[x] = pixel_at<L>(in, x).g;
        break;
      case ColourType::palette: {
        std::uint32_t last = 0xffffffffu;
        std::uint8_t index = 0;
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint32_t key = pixel_at<L>(in, x).key();
          if (key != last) index = palette.index_of(last = key);
          dst[x] = index;
        }
        break;
      }
    }
    dst[-1] = 0;  // filter type None, written last: it may cover the row's first pixel
  }
}

// Up on a row equal to the row above; bottom up, so that the row above is still
// unfiltered when compared.
void filter_repeated_rows(std::uint8_t* rows, std::size_t line, std::size_t height) {
  const std::size_t n = line - 1;
  for (std::size_t y = height - 1; y > 0; --y) {
    std::uint8_t* row = rows + y * line;
    if (std::memcmp(row + 1, row - n, n) != 0) continue;
    row[0] = 2;
    std::memset(row + 1, 0, n);
  }
}

void put_u32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(b, 4);
}

void put_chunk(std::string& out, const char* type, const void* data, std::size_t length) {
  put_u32(out, static_cast<std::uint32_t>(length));
  const std::size_t type_pos = out.size();
  out.append(type, 4);
  out.append(static_cast<const char*>(data), length);
  put_u32(out, libdeflate_crc32(0, out.data() + type_pos, length + 4));
}

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

// Deflate bits, least significant first. Reading past the end throws.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}
  unsigned bit() {
    if (pos_ >= bits_) throw std::runtime_error("PNG 压缩失败");
    const unsigned b = (data_[pos_ >> 3] >> (pos_ & 7)) & 1u;
    ++pos_;
    return b;
  }
  unsigned get(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v |= bit() << i;
    return v;
  }
  void skip_to_byte() { pos_ = (pos_ + 7) & ~std::size_t{7}; }
  void skip_bytes(std::size_t n) { pos_ += n * 8; }
  std::size_t pos() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t bits_;
  std::size_t pos_ = 0;
};

// A canonical Huffman code, decoded a bit at a time.
class Huffman {
 public:
  Huffman(const std::uint8_t* lengths, int n) : symbols_(static_cast<std::size_t>(n)) {
    for (int i = 0; i < n; ++i) ++count_[lengths[i]];
    count_[0] = 0;
    std::array<int, 16> offset{};
    for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + count_[len];
    for (int i = 0; i < n; ++i)
      if (lengths[i]) symbols_[static_cast<std::size_t>(offset[lengths[i]]++)] = i;
  }
  int decode(BitReader& in) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= static_cast<int>(in.bit());
      const int count = count_[len];
      if (code - count < first) return symbols_[static_cast<std::size_t>(index + code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw std::runtime_error("PNG 压缩失败");
  }

 private:
  std::array<int, 16> count_{};
  std::vector<int> symbols_;
};

// Where a raw deflate stream's last block starts and where the stream ends, in bits.
struct StreamEnd {
  std::size_t final_header = 0;
  std::size_t end = 0;
};

// Walks the blocks of a stream the compressor wrote, skipping over their codes.
StreamEnd find_stream_end(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                      4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                      9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  static constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
  BitReader in(data, size);
  auto skip_codes = [&](const Huffman& lit, const Huffman& dist) {
    for (int sym; (sym = lit.decode(in)) != 256;) {
      if (sym < 256) continue;
      if (sym > 285) throw std::runtime_error("PNG 压缩失败");
      in.get(kLengthExtra[sym - 257]);
      const int d = dist.decode(in);
      if (d > 29) throw std::runtime_error("PNG 压缩失败");
      in.get(kDistanceExtra[d]);
    }
  };
  for (;;) {
    const std::size_t header = in.pos();
    const bool last = in.bit();
    const unsigned type = in.get(2);
    if (type == 0) {
      in.skip_to_byte();
      const unsigned len = in.get(16);
      in.get(16);
      in.skip_bytes(len);
    } else if (type == 1) {
      std::uint8_t lengths[288 + 30];
      std::fill_n(lengths, 144, 8);
      std::fill_n(lengths + 144, 112, 9);
      std::fill_n(lengths + 256, 24, 7);
      std::fill_n(lengths + 280, 8, 8);
      std::fill_n(lengths + 288, 30, 5);
      skip_codes(Huffman(lengths, 288), Huffman(lengths + 288, 30));
    } else if (type == 2) {
      const int nlit = static_cast<int>(in.get(5)) + 257, ndist = static_cast<int>(in.get(5)) + 1;
      const int ncode = static_cast<int>(in.get(4)) + 4;
      std::uint8_t lengths[320] = {};
      for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(in.get(3));
      const Huffman code_lengths(lengths, 19);
      std::fill_n(lengths, 19, 0);
      for (int i = 0; i < nlit + ndist;) {
        const int sym = code_lengths.decode(in);
        if (sym < 16) {
          lengths[i++] = static_cast<std::uint8_t>(sym);
          continue;
        }
        if (sym == 16 && i == 0) throw std::runtime_error("PNG 压缩失败");
        const std::uint8_t value = sym == 16 ? lengths[i - 1] : 0;
        const int repeat = sym == 16   ? 3 + static_cast<int>(in.get(2))
                           : sym == 17 ? 3 + static_cast<int>(in.get(3))
                                       : 11 + static_cast<int>(in.get(7));
        if (i + repeat > nlit + ndist) throw std::runtime_error("PNG 压缩失败");
        std::fill_n(lengths + i, repeat, value);
        i += repeat;
      }
      skip_codes(Huffman(lengths, nlit), Huffman(lengths + nlit, ndist));
    } else {
      throw std::runtime_error("PNG 压缩失败");
    }
    if (last) return {header, in.pos()};
  }
}

// The filter rows as one zlib stream. Large pictures are cut into strips of whole rows
// that are compressed at once on several cores and joined: every strip but the last
// loses its final-block mark and ends with an empty stored block, which brings the
// stream back to a byte boundary for the next strip. A strip starts with an empty
// window; at a megabyte or more per strip that costs well under 1 %.
std::string deflate_rows(const std::uint8_t* rows, std::size_t line, std::size_t height) {
  const std::size_t total = line * height;
  const std::size_t strips =
      std::clamp<std::size_t>(total / kStripBytes, 1, std::min<std::size_t>(kMaxStrips, height));
  struct Strip {
    Compressor compressor{nullptr, libdeflate_free_compressor};
    const std::uint8_t* in = nullptr;
    std::size_t in_size = 0;
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t bound = 0, size = 0;
    StreamEnd end;
    std::exception_ptr error;
  };
  // Everything the strips need is allocated here, in the calling thread's heap, which
  // the end of the tick trims; the helpers' own heaps would keep it.
  std::vector<Strip> done(strips);
  for (std::size_t i = 0; i < strips; ++i) {
    Strip& s = done[i];
    const std::size_t first = height * i / strips, last = height * (i + 1) / strips;
    s.in = rows + first * line;
    s.in_size = (last - first) * line;
    s.compressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
    if (!s.compressor) throw std::runtime_error("PNG 压缩器初始化失败");
    // Uninitialised: only the pages the compressor writes are ever touched.
    s.bound = libdeflate_deflate_compress_bound(s.compressor.get(), s.in_size);
    s.out = std::make_unique_for_overwrite<std::uint8_t[]>(s.bound);
  }
  auto compress = [&](std::size_t i) {
    Strip& s = done[i];
    try {
      s.size =
          libdeflate_deflate_compress(s.compressor.get(), s.in, s.in_size, s.out.get(), s.bound);
      if (s.size == 0) throw std::runtime_error("PNG 压缩失败");
      if (i + 1 < strips) s.end = find_stream_end(s.out.get(), s.size);
    } catch (...) {
      s.error = std::current_exception();
    }
  };
  {
    OwnedThreads helpers;
    for (std::size_t i = 1; i < strips; ++i)
      helpers.start("png-strip", [&compress, i] { compress(i); });
    compress(0);
  }
  std::size_t size = 6;
  for (const Strip& s : done) {
    if (s.error) std::rethrow_exception(s.error);
    size += s.size + 6;
  }
  std::string out;
  out.reserve(size);
  out.append("\x78\x9c", 2);  // deflate, 32K window, default level
  for (std::size_t i = 0; i < strips; ++i) {
    Strip& s = done[i];
    if (i + 1 == strips) {
      out.append(reinterpret_cast<const char*>(s.out.get()), s.size);
      break;
    }
    s.out[s.end.final_header >> 3] &= static_cast<std::uint8_t>(~(1u << (s.end.final_header & 7)));
    // Then three zero bits (a stored block, not final), padding, LEN 0 and NLEN.
    const std::size_t bytes = (s.end.end + 3 + 7) / 8;
    const std::size_t kept = (s.end.end + 7) / 8;
    out.append(reinterpret_cast<const char*>(s.out.get()), kept);
    if (s.end.end & 7) out.back() = static_cast<char>(out.back() & ((1u << (s.end.end & 7)) - 1));
    out.append(bytes - kept, '\0');
    out.append("\x00\x00\xff\xff", 4);
  }
  put_u32(out, libdeflate_adler32(1, rows, total));
  return out;
}

std::string encode(const Source& src, std::uint8_t* in_place, PixelFrame* frame) {
  Palette palette;
  const ColourType type = with_layout(
      src.layout, [&](auto l) { return choose_colour_type<decltype(l)::value>(src, palette); });
  const std::size_t height = static_cast<std::size_t>(src.height);
  const std::size_t line = static_cast<std::size_t>(src.width) * bytes_per_pixel(type) + 1;
  if (line * height > 0x7fffffffu - 0x10000) throw std::runtime_error("图像过大，无法编码为 PNG");
  std::unique_ptr<std::uint8_t[]> own_rows;
  std::uint8_t* rows = in_place;
  if (!rows) {
    own_rows = std::make_unique_for_overwrite<std::uint8_t[]>(line * height);
    rows = own_rows.get();
  }
  with_layout(src.layout,
              [&](auto l) { write_rows<decltype(l)::value>(src, type, palette, rows); });
  // A grab copied into rows of our own is not needed any more.
  if (frame && !in_place) frame->release();
  filter_repeated_rows(rows, line, height);

  const std::string deflated = deflate_rows(rows, line, height);
  own_rows.reset();
  if (frame) frame->release();

  std::uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(src.width) >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(src.height) >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // bit depth; compression, filter method and interlace stay 0
  ihdr[9] = static_cast<std::uint8_t>(type);
  std::string out;
  out.reserve(8 + 25 + 12 + 3 * 256 + 12 + deflated.size() + 12);
  out.append("\x89PNG\r\n\x1a\n", 8);
  put_chunk(out, "IHDR", ihdr, sizeof ihdr);
  if (type == ColourType::palette) {
    std::uint8_t plte[3 * 256];
    for (int i = 0; i < palette.size(); ++i) {
      const std::uint32_t c = palette.colour(i);
      plte[i * 3] = static_cast<std::uint8_t>(c >> 16);
      plte[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
      plte[i * 3 + 2] = static_cast<std::uint8_t>(c);
    }
    put_chunk(out, "PLTE", plte, static_cast<std::size_t>(palette.size()) * 3);
  }
  put_chunk(out, "IDAT", deflated.data(), deflated.size());
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

void check_image(const RawImage& image) {
  if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4) ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.channels)
    throw std::runtime_error("图像尺寸与像素数据不一致");
}

// What decode_png takes: the largest screens' captures (8K is 7680 x 4320) with room to
// spare. The header's size is what the decoder allocates for, so it is checked first.
constexpr std::uint32_t kMaxDecodedSide = 16384;
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 26;
constexpr std::size_t kMaxChunkBytes = 4 << 20;        // one ancillary chunk
constexpr std::size_t kMaxChunkCacheBytes = 16 << 20;  // all of them
// Deflate turns one byte into at most 1032 (a 258-byte match in two bits).
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Refuses a header whose image could not be held in the bytes given: a small file that
// claims a huge image would otherwise cost the memory of that image.
void check_claimed_size(const spng_ihdr& ihdr, std::size_t png_size) {
  const std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
  if (pixels > kMaxDecodedPixels) {
    throw std::runtime_error("PNG 图像过大：" + std::to_string(ihdr.width) + "x" +
                             std::to_string(ihdr.height));
  }
  const int samples = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                      : ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                      : ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                           : 1;
  // The filtered rows the compressed data must inflate to, at least (no interlacing).
  const std::uint64_t row_bytes =
      1 +
      (std::uint64_t{ihdr.width} * static_cast<std::uint64_t>(samples) * ihdr.bit_depth + 7) / 8;
  if (row_bytes * ihdr.height > kMaxInflateRatio * png_size) {
    throw std::runtime_error("PNG 数据不完整：" + std::to_string(png_size) + " 字节容不下 " +
                             std::to_string(ihdr.width) + "x" + std::to_string(ihdr.height) +
                             " 的图像");
  }
}

}  // namespace

RawImage to_rgb(RawImage image) {
  check_image(image);
  if (image.channels == 3) return image;
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  std::uint8_t* p = image.pixels.data();
  for (std::size_t i = 0; i < n; ++i) {
    p[i * 3] = p[i * 4];
    p[i * 3 + 1] = p[i * 4 + 1];
    p[i * 3 + 2] = p[i * 4 + 2];
  }
  image.pixels.resize(n * 3);
  image.channels = 3;
  return image;
}

std::string encode_png(const RawImage& image) {
  check_image(image);
  const Source src{image.width, image.height, image.channels == 4 ? Layout::rgba : Layout::rgb,
                   static_cast<std::size_t>(image.width) * image.channels, image.pixels.data()};
  return encode(src, nullptr, nullptr);
}

std::string encode_png(PixelFrame frame) {
  if (!frame.consistent()) throw std::runtime_error("图像尺寸与像素数据不一致");
  const Source src{frame.width(), frame.height(), frame.layout(), frame.stride(), frame.data()};
  return encode(src, frame.bytes_per_pixel() == 4 ? frame.data() : nullptr, &frame);
}

RawImage decode_png(std::string_view png_bytes, int channels) {
  if (channels != 3 && channels != 4) throw std::runtime_error("unsupported channel count");
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) throw std::runtime_error("PNG 解码器初始化失败");
  auto fail = [](int rc) { throw std::runtime_error(std::string("PNG: ") + spng_strerror(rc)); };
  int rc = spng_set_png_buffer(ctx.get(), png_bytes.data(), png_bytes.size());
  if (rc) fail(rc);
  if ((rc = spng_set_image_limits(ctx.get(), kMaxDecodedSide, kMaxDecodedSide))) fail(rc);
  if ((rc = spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCacheBytes))) fail(rc);
  spng_ihdr ihdr{};
  if ((rc = spng_get_ihdr(ctx.get(), &ihdr))) fail(rc);
  check_claimed_size(ihdr, png_bytes.size());
  const int fmt = channels == 3 ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
  std::size_t size = 0;
  if ((rc = spng_decoded_image_size(ctx.get(), fmt, &size))) fail(rc);
  RawImage image{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), channels, {}};
  image.pixels.resize(size);
  if ((rc = spng_decode_image(ctx.get(), image.pixels.data(), size, fmt, SPNG_DECODE_TRNS)))
    fail(rc);
  return image;
}

}  // namespace qa
