#include "backend/capture/image_ops.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace qa {

namespace {

void check_image(const RawImage& image) {
  if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4) ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.channels)
    throw std::runtime_error("图像尺寸与像素数据不一致");
}

// Weights in fixed point with this many fraction bits, leaving room for 8-bit samples
// and the sign in a 32-bit sum.
constexpr int kPrecisionBits = 32 - 8 - 2;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double lanczos(double x) { return (-3.0 <= x && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0; }

// For each output sample along one axis: the first input sample it reads and its weights.
struct AxisWeights {
  std::vector<int> first;
  std::vector<std::vector<std::int32_t>> weights;
};

AxisWeights axis_weights(int in_size, int out_size) {
  const double scale = static_cast<double>(in_size) / out_size;
  const double filter_scale = std::max(scale, 1.0);
  const double support = 3.0 * filter_scale;
  AxisWeights axis;
  axis.first.resize(out_size);
  axis.weights.resize(out_size);
  for (int o = 0; o < out_size; ++o) {
    const double center = (o + 0.5) * scale;
    const int lo = std::max(static_cast<int>(center - support + 0.5), 0);
    const int hi = std::min(static_cast<int>(center + support + 0.5), in_size);
    std::vector<double> w;
    double sum = 0.0;
    for (int i = lo; i < hi; ++i) {
      w.push_back(lanczos((i - center + 0.5) / filter_scale));
      sum += w.back();
    }
    auto& fixed = axis.weights[o];
    for (double v : w) {
      if (sum != 0.0) v /= sum;
      const double scaled = v * (1 << kPrecisionBits);
      fixed.push_back(static_cast<std::int32_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5));
    }
    axis.first[o] = lo;
  }
  return axis;
}

std::uint8_t clip8(std::int64_t sum) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(sum >> kPrecisionBits, 0, 255));
}

// One pass along x (step = channels) or y (step = row length): `count` lines of samples.
RawImage resample_axis(const RawImage& in, int out_w, int out_h, bool along_x) {
  const AxisWeights axis = along_x ? axis_weights(in.width, out_w) : axis_weights(in.height, out_h);
  RawImage out{out_w, out_h, in.channels, {}};
  out.pixels.resize(static_cast<std::size_t>(out_w) * out_h * in.channels);
  const std::size_t c = static_cast<std::size_t>(in.channels);
  const std::size_t in_row = static_cast<std::size_t>(in.width) * c;
  const std::size_t out_row = static_cast<std::size_t>(out_w) * c;
  for (int y = 0; y < out_h; ++y)
    for (int x = 0; x < out_w; ++x) {
      const int o = along_x ? x : y;
      const auto& w = axis.weights[o];
      for (std::size_t ch = 0; ch < c; ++ch) {
        std::int64_t sum = std::int64_t{1} << (kPrecisionBits - 1);
        for (std::size_t k = 0; k < w.size(); ++k) {
          const std::size_t ix = along_x ? axis.first[o] + k : static_cast<std::size_t>(x);
          const std::size_t iy = along_x ? static_cast<std::size_t>(y) : axis.first[o] + k;
          sum += static_cast<std::int64_t>(in.pixels[iy * in_row + ix * c + ch]) * w[k];
        }
        out.pixels[y * out_row + x * c + ch] = clip8(sum);
      }
    }
  return out;
}

std::uint8_t mul_div_255(unsigned v, unsigned a) {
  const unsigned t = v * a + 128;
  return static_cast<std::uint8_t>(((t >> 8) + t) >> 8);
}

void premultiply(RawImage& image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const unsigned a = image.pixels[i + 3];
    if (a == 255) continue;
    for (int ch = 0; ch < 3; ++ch) image.pixels[i + ch] = mul_div_255(image.pixels[i + ch], a);
  }
}

void unpremultiply(RawImage& image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const unsigned a = image.pixels[i + 3];
    if (a == 255 || a == 0) continue;
    for (int ch = 0; ch < 3; ++ch)
      image.pixels[i + ch] =
          static_cast<std::uint8_t>(std::min(255u, 255u * image.pixels[i + ch] / a));
  }
}

}  // namespace

RawImage to_rgba(RawImage image) {
  check_image(image);
  if (image.channels == 4) return image;
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  image.pixels.resize(n * 4);
  // Back to front, so that no source pixel is overwritten before it is moved.
  for (std::size_t i = n; i-- > 0;) {
    image.pixels[i * 4 + 3] = 255;
    image.pixels[i * 4 + 2] = image.pixels[i * 3 + 2];
    image.pixels[i * 4 + 1] = image.pixels[i * 3 + 1];
    image.pixels[i * 4] = image.pixels[i * 3];
  }
  image.channels = 4;
  return image;
}

RawImage resize_lanczos(const RawImage& image, int width, int height) {
  check_image(image);
  if (width < 1 || height < 1) throw std::runtime_error("目标尺寸无效");
  RawImage work = image;
  const bool alpha = work.channels == 4;
  // Colour of a transparent pixel must not bleed into its neighbours.
  if (alpha) premultiply(work);
  if (width != work.width) work = resample_axis(work, width, work.height, true);
  if (height != work.height) work = resample_axis(work, width, height, false);
  if (alpha) unpremultiply(work);
  return work;
}

void draw_rectangle_outline(RawImage& image, int x0, int y0, int x1, int y1,
                            const std::array<std::uint8_t, 4>& rgba, int line_width) {
  check_image(image);
  const std::size_t c = static_cast<std::size_t>(image.channels);
  auto put = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * c;
    for (std::size_t ch = 0; ch < c; ++ch) p[ch] = rgba[ch];
  };
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const bool edge =
          x < x0 + line_width || x > x1 - line_width || y < y0 + line_width || y > y1 - line_width;
      if (edge) put(x, y);
    }
}

}  // namespace qa
