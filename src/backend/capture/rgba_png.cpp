#include "backend/capture/rgba_png.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "backend/capture/image_ops.h"

namespace qa {

std::string encode_png_rgba(const RawImage& image) {
  const RawImage rgba = to_rgba(image);
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) throw std::runtime_error("PNG 编码器初始化失败");
  auto check = [](int rc) {
    if (rc) throw std::runtime_error(std::string("PNG: ") + spng_strerror(rc));
  };
  check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  check(spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 9));
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(rgba.width);
  ihdr.height = static_cast<std::uint32_t>(rgba.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  check(spng_set_ihdr(ctx.get(), &ihdr));
  check(spng_encode_image(ctx.get(), rgba.pixels.data(), rgba.pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE));
  std::size_t size = 0;
  int rc = 0;
  std::unique_ptr<void, void (*)(void*)> buffer(spng_get_png_buffer(ctx.get(), &size, &rc),
                                                std::free);
  check(rc);
  return std::string(static_cast<const char*>(buffer.get()), size);
}

}  // namespace qa
