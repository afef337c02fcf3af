#pragma once
// Scriptable screens and process runner for tests of the capture rules.

#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>

#include "backend/platform/screen.h"

namespace qa {

// A solid image whose pixels encode the rectangle, so tests can tell grabs apart.
inline RawImage fake_solid_image(int width, int height, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b, int channels = 3) {
  RawImage img{width, height, channels, {}};
  img.pixels.reserve(static_cast<std::size_t>(width) * height * channels);
  for (int i = 0; i < width * height; ++i) {
    img.pixels.insert(img.pixels.end(), {r, g, b});
    if (channels == 4) img.pixels.push_back(0x80);
  }
  return img;
}

class FakeMainScreen : public MainScreenApi {
 public:
  RawImage image = fake_solid_image(4, 3, 10, 20, 30);
  std::optional<std::pair<int, int>> pointer;
  std::string grab_error;      // non-empty: the grab throws this
  std::atomic<int> grabs = 0;  // the monitor listing may grab from several threads

  PixelFrame grab_main_screen() override {
    ++grabs;
    if (!grab_error.empty()) throw std::runtime_error(grab_error);
    return image;
  }
  std::optional<std::pair<int, int>> query_pointer() override { return pointer; }
};

class FakeWindowsScreen : public WindowsScreenApi {
 public:
  std::optional<std::pair<int, int>> cursor;
  std::vector<WindowsMonitorInfo> monitors;
  std::vector<std::vector<long>> grabbed;  // rectangles asked for
  std::string grab_error;

  std::optional<std::pair<int, int>> get_cursor_pos() override { return cursor; }
  std::vector<WindowsMonitorInfo> enum_display_monitors() override { return monitors; }
  PixelFrame grab_virtual_desktop(long left, long top, long right, long bottom) override {
    grabbed.push_back({left, top, right, bottom});
    if (!grab_error.empty()) throw std::runtime_error(grab_error);
    return fake_solid_image(static_cast<int>(right - left), static_cast<int>(bottom - top),
                            static_cast<std::uint8_t>(left & 0xff),
                            static_cast<std::uint8_t>(top & 0xff), 7, 4);
  }
};

class FakeMacosScreen : public MacosScreenApi {
 public:
  struct Display {
    std::uint32_t id;
    CGRectValue bounds;
  };
  std::vector<Display> displays;
  std::uint32_t main_id = 0;
  std::int32_t list_error = 0;
  bool event_available = true;
  bool location_throws = false;
  CGPointValue location;
  int events_created = 0, releases = 0;

  void* cg_event_create() override {
    if (!event_available) return nullptr;
    ++events_created;
    return this;
  }
  CGPointValue cg_event_get_location(void*) override {
    if (location_throws) throw std::runtime_error("CGEventGetLocation missing");
    return location;
  }
  void cf_release(void*) override { ++releases; }
  std::int32_t cg_get_active_display_list(std::uint32_t capacity, std::uint32_t* ids,
                                          std::uint32_t* count) override {
    if (list_error) return list_error;
    std::uint32_t n = 0;
    for (const auto& d : displays)
      if (n < capacity) ids[n++] = d.id;
    *count = n;
    return 0;
  }
  std::uint32_t cg_main_display_id() override { return main_id; }
  CGRectValue cg_display_bounds(std::uint32_t display) override {
    for (const auto& d : displays)
      if (d.id == display) return d.bounds;
    return {};
  }
};

class FakeProcessRunner : public ProcessRunner {
 public:
  struct Call {
    std::string program;
    std::vector<std::string> args;
    std::chrono::milliseconds limit;
  };
  std::vector<Call> calls;
  std::function<ProcessOutput(const Call&)> handler = [](const Call&) { return ProcessOutput{}; };

  ProcessOutput run(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit) override {
    calls.push_back({program, args, limit});
    return handler(calls.back());
  }
};

}  // namespace qa
