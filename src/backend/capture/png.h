#pragma once
// PNG writing and reading for screenshots and icons.

#include <string>
#include <string_view>

#include "backend/platform/raw_image.h"

namespace qa {

// The same pixels as 8-bit RGB; an alpha channel is dropped.
RawImage to_rgb(RawImage image);

// Lossless PNG of the picture's RGB pixels (alpha dropped), made as small as the
// encoder can make it in the time the capture path allows (see bench/png_bench.cpp):
// 8-bit grey when every pixel is grey, a palette for at most 256 colours, RGB
// otherwise. Throws std::runtime_error for a picture that is not consistent.
std::string encode_png(const RawImage& image);
// The same for a grab, which the encoder uses as its working memory and gives back
// as soon as it is done with it.
std::string encode_png(PixelFrame frame);

// Decodes to `channels` (3 = RGB, 4 = RGBA) 8-bit channels. Throws std::runtime_error
// with the decoder's message.
RawImage decode_png(std::string_view png_bytes, int channels = 3);

}  // namespace qa
