#include "backend/capture/png.h"

#include <libdeflate.h>
#include <spng.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace qa {

namespace {

// Screens are flat colours and text: rows left unfiltered compress best (adaptive
// filtering costs 10-15 % in size on them), and libdeflate's level 6 gives almost
// the size of its level 9 in a third of the time.
constexpr int kDeflateLevel = 6;

void check_image(const RawImage& image) {
  if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4) ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.channels)
    throw std::runtime_error("图像尺寸与像素数据不一致");
}

void put_u32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(b, 4);
}

// Appends a chunk whose data already sits at the end of `out` after its length and type.
void finish_chunk(std::string& out, std::size_t type_pos) {
  const auto crc = libdeflate_crc32(0, out.data() + type_pos, out.size() - type_pos);
  put_u32(out, crc);
}

void begin_chunk(std::string& out, const char* type, std::uint32_t length) {
  put_u32(out, length);
  out.append(type, 4);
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
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t row = w * 3;
  const std::size_t src_row = w * static_cast<std::size_t>(image.channels);
  std::vector<std::uint8_t> filtered((row + 1) * static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    std::uint8_t* dst = filtered.data() + y * (row + 1);
    const std::uint8_t* src = image.pixels.data() + y * src_row;
    *dst++ = 0;  // filter type None
    if (image.channels == 3) {
      std::memcpy(dst, src, row);
    } else {
      for (std::size_t x = 0; x < w; ++x, src += 4) {
        *dst++ = src[0];
        *dst++ = src[1];
        *dst++ = src[2];
      }
    }
  }

  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(kDeflateLevel), libdeflate_free_compressor);
  if (!compressor) throw std::runtime_error("PNG 压缩器初始化失败");
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered.size());
  if (bound > 0x7fffffffu - 64) throw std::runtime_error("图像过大，无法编码为 PNG");

  std::string out;
  out.reserve(8 + 25 + 12 + bound + 12);
  out.append("\x89PNG\r\n\x1a\n", 8);
  begin_chunk(out, "IHDR", 13);
  put_u32(out, static_cast<std::uint32_t>(image.width));
  put_u32(out, static_cast<std::uint32_t>(image.height));
  out.append("\x08\x02\x00\x00\x00", 5);  // 8-bit truecolour, deflate, no interlace
  finish_chunk(out, 12);

  const std::size_t idat_len_pos = out.size();
  begin_chunk(out, "IDAT", 0);
  const std::size_t data_pos = out.size();
  out.resize(data_pos + bound);
  const std::size_t compressed = libdeflate_zlib_compress(
      compressor.get(), filtered.data(), filtered.size(), out.data() + data_pos, bound);
  if (compressed == 0) throw std::runtime_error("PNG 压缩失败");
  out.resize(data_pos + compressed);
  std::string len;
  put_u32(len, static_cast<std::uint32_t>(compressed));
  out.replace(idat_len_pos, 4, len);
  finish_chunk(out, idat_len_pos + 4);

  begin_chunk(out, "IEND", 0);
  finish_chunk(out, out.size() - 4);
  return out;
}

RawImage decode_png(std::string_view png_bytes, int channels) {
  if (channels != 3 && channels != 4) throw std::runtime_error("unsupported channel count");
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) throw std::runtime_error("PNG 解码器初始化失败");
  auto fail = [](int rc) { throw std::runtime_error(std::string("PNG: ") + spng_strerror(rc)); };
  int rc = spng_set_png_buffer(ctx.get(), png_bytes.data(), png_bytes.size());
  if (rc) fail(rc);
  spng_ihdr ihdr{};
  if ((rc = spng_get_ihdr(ctx.get(), &ihdr))) fail(rc);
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
