// The PNG reader on any bytes: an image of the size it claims, or an exception. Every
// header reaches the decoder: it refuses sizes the bytes cannot hold before allocating.

#include <stdexcept>

#include "backend/capture/png.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  for (int channels : {3, 4}) {
    try {
      const RawImage image = decode_png(fuzz::text(data, size), channels);
      fuzz::check(image.pixels.size() == static_cast<std::size_t>(image.width) *
                                             static_cast<std::size_t>(image.height) *
                                             static_cast<std::size_t>(channels),
                  "pixels match the size");
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
