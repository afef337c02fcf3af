#pragma once
// A grabbed or decoded picture: 8-bit channels, rows top to bottom, no padding.

#include <cstdint>
#include <vector>

namespace qa {

struct RawImage {
  int width = 0;
  int height = 0;
  int channels = 3;  // 3 = RGB, 4 = RGBA
  std::vector<std::uint8_t> pixels;

  bool operator==(const RawImage&) const = default;
};

}  // namespace qa
