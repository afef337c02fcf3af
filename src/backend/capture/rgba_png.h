#pragma once
// PNG with transparency, for icons handed to the system (tray, menu bar).

#include <string>

#include "backend/platform/raw_image.h"

namespace qa {

// 8-bit RGBA PNG at the encoder's strongest compression; RGB input becomes opaque.
// Throws std::runtime_error for an image that is not consistent.
std::string encode_png_rgba(const RawImage& image);

}  // namespace qa
