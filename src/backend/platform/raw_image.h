#pragma once
// A grabbed or decoded picture: 8-bit channels, rows top to bottom, no padding.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qa {

struct RawImage {
  int width = 0;
  int height = 0;
  int channels = 3;  // 3 = RGB, 4 = RGBA
  std::vector<std::uint8_t> pixels;

  bool operator==(const RawImage&) const = default;
};

// A grab as the display system hands it over, in memory the frame owns (a RawImage, a
// shared-memory segment, a display library's image), released when the frame goes.
// The encoder turns it into its own rows in place, so a frame is read once.
class PixelFrame {
 public:
  enum class Layout : std::uint8_t {
    rgb,   // 3 bytes: red, green, blue
    rgba,  // 4 bytes: red, green, blue, alpha (ignored)
    bgrx,  // 4 bytes: blue, green, red, unused (X11 and Windows 32-bit pixels)
  };

  PixelFrame() = default;
  // Implicit: a grab that has a RawImage hands it over as it is.
  PixelFrame(RawImage image)  // NOLINT(google-explicit-constructor)
      : width_(image.width),
        height_(image.height),
        layout_(image.channels == 4 ? Layout::rgba : Layout::rgb),
        stride_(static_cast<std::size_t>(image.width < 0 ? 0 : image.width) *
                static_cast<std::size_t>(image.channels)),
        owned_(std::move(image.pixels)) {
    data_ = owned_.data();
    consistent_ = (image.channels == 3 || image.channels == 4) &&
                  owned_.size() == stride_ * static_cast<std::size_t>(height_ < 0 ? 0 : height_);
  }
  // Memory of the display system; `release` gives it back.
  PixelFrame(int width, int height, Layout layout, std::size_t stride, std::uint8_t* data,
             std::function<void()> release)
      : width_(width),
        height_(height),
        layout_(layout),
        stride_(stride),
        data_(data),
        release_(std::move(release)) {
    consistent_ = data != nullptr && width > 0 && height > 0 &&
                  stride >= static_cast<std::size_t>(width) * bytes_per_pixel();
  }
  PixelFrame(PixelFrame&& other) noexcept { *this = std::move(other); }
  PixelFrame& operator=(PixelFrame&& other) noexcept {
    if (this != &other) {
      release();
      width_ = std::exchange(other.width_, 0);
      height_ = std::exchange(other.height_, 0);
      layout_ = other.layout_;
      stride_ = std::exchange(other.stride_, 0);
      consistent_ = std::exchange(other.consistent_, false);
      const bool own = other.data_ == other.owned_.data();
      owned_ = std::move(other.owned_);
      data_ = own ? owned_.data() : other.data_;
      other.data_ = nullptr;
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  PixelFrame(const PixelFrame&) = delete;
  PixelFrame& operator=(const PixelFrame&) = delete;
  ~PixelFrame() { release(); }

  int width() const { return width_; }
  int height() const { return height_; }
  Layout layout() const { return layout_; }
  std::size_t stride() const { return stride_; }
  int bytes_per_pixel() const { return layout_ == Layout::rgb ? 3 : 4; }
  // Sizes, stride and memory agree: the encoder refuses a frame that is not.
  bool consistent() const { return consistent_ && width_ > 0 && height_ > 0; }
  std::uint8_t* data() const { return data_; }
  std::uint8_t* row(int y) const { return data_ + static_cast<std::size_t>(y) * stride_; }

  // Gives the memory back now; the frame is then empty.
  void release() {
    if (release_) std::exchange(release_, nullptr)();
    std::vector<std::uint8_t>().swap(owned_);
    data_ = nullptr;
    width_ = height_ = 0;
    stride_ = 0;
    consistent_ = false;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  Layout layout_ = Layout::rgb;
  std::size_t stride_ = 0;
  bool consistent_ = false;
  std::vector<std::uint8_t> owned_;
  std::uint8_t* data_ = nullptr;
  std::function<void()> release_;
};

}  // namespace qa
