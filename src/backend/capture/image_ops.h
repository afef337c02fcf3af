#pragma once
// Small pixel operations the tray icon needs: channel conversion, Lanczos resizing and
// a rectangle outline.

#include <array>
#include <cstdint>

#include "backend/platform/raw_image.h"

namespace qa {

// The same pixels as 8-bit RGBA; RGB becomes opaque. Throws std::runtime_error for an
// image that is not consistent.
RawImage to_rgba(RawImage image);

// Resized to width × height with a Lanczos (a = 3) filter, computed the way Pillow's
// LANCZOS resize computes it: separable, horizontal pass first, 8-bit fixed-point
// weights, RGBA resampled with premultiplied alpha. Throws std::runtime_error for an
// inconsistent image or a size below 1.
RawImage resize_lanczos(const RawImage& image, int width, int height);

// Draws the outline of the rectangle whose outer corners are (x0, y0) and (x1, y1),
// both included, `line_width` pixels thick towards the inside. Pixels outside the
// image are left out.
void draw_rectangle_outline(RawImage& image, int x0, int y0, int x1, int y1,
                            const std::array<std::uint8_t, 4>& rgba, int line_width);

}  // namespace qa
