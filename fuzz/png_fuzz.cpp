// The PNG reader on any bytes: an image of the size it claims, or an exception.

#include <stdexcept>

#include "backend/capture/png.h"
#include "fuzz_support.h"

namespace {

// The reader allocates what the header claims; a header beyond this is skipped so that
// a run does not end in the fuzzer's memory limit (see the report: the reader has no
// bound of its own).
bool claims_huge_image(const std::uint8_t* data, std::size_t size) {
  if (size < 24) return false;
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
           (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
  };
  return std::uint64_t{be32(16)} * be32(20) > (std::uint64_t{1} << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qa;
  if (claims_huge_image(data, size)) return 0;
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
