#pragma once
// Monitor listing, monitor selection and per-monitor screenshots over the screen of
// the running system.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/capture/capture_errors.h"
#include "backend/capture/captured_monitor_image.h"
#include "backend/platform/screen.h"
#include "core/json.h"

namespace qa {

struct ScreenCaptureTiming {
  std::chrono::milliseconds screencapture_limit{30000};
};

// One monitor of a listing. Its JSON form is the listing's answer to the front end.
struct MonitorRecord {
  long long index = 0;
  long long left = 0;
  long long top = 0;
  long long right = 0;
  long long bottom = 0;
  bool is_primary = false;
  std::string device;
  // macOS: the display's identifier and its number for screencapture -D.
  std::optional<std::uint32_t> display_id;
  long long capture_display_number = 0;

  Json to_json() const;
};

// Listings are in index order. Safe to use from several threads: it keeps no state of
// its own.
class ScreenCapture {
 public:
  explicit ScreenCapture(ScreenBackend backend, ScreenCaptureTiming timing = {});

  // (0, 0) when the position cannot be read; never throws.
  std::pair<int, int> get_cursor_pos() const;
  // The listing of the running system (macOS and other systems included). Listings
  // throw ScreenCaptureError when the system cannot be asked.
  std::vector<Json> enumerate_windows_monitors() const;
  std::vector<Json> enumerate_macos_monitors() const;
  // Empty optional: every monitor. Throws MonitorSelectionError or ScreenCaptureError;
  // never returns an empty or partial list.
  std::vector<CapturedMonitorImage> capture_selected_monitor_images(
      const std::optional<std::vector<long long>>& selected_indices) const;

  RawImage capture_macos_display_image(long long display_number) const;

 private:
  std::vector<MonitorRecord> list_monitors(std::optional<PixelFrame>* main_grab) const;
  std::vector<MonitorRecord> list_system_monitors(std::optional<PixelFrame>* main_grab) const;
  std::vector<MonitorRecord> list_macos_monitors() const;
  std::vector<MonitorRecord> pick(
      std::vector<MonitorRecord> listing,
      const std::optional<std::vector<long long>>& selected_indices) const;
  PixelFrame grab_main_screen() const;

  ScreenBackend backend_;
  ScreenCaptureTiming timing_;
};

// The image as PNG of its RGB pixels with the record's metadata; width and height from
// the image, whose memory is given back once encoded.
CapturedMonitorImage captured_monitor_image(const MonitorRecord& record, PixelFrame image);

}  // namespace qa
