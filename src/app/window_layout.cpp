#include "app/window_layout.h"

#include <system_error>

#include "app/site_files.h"
#include "core/text.h"

namespace qa {

std::optional<FrontendLocation> resolve_webview_frontend_url(
    const std::optional<std::string>& dev_server_value, const std::filesystem::path& base_dir) {
  if (dev_server_value) {
    std::string dev = trim(*dev_server_value);
    if (!dev.empty()) return FrontendLocation{dev, dev, {}};
  }
  const std::filesystem::path dist = frontend_dist_dir(base_dir);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dist / "index.html", ec)) return std::nullopt;
  return FrontendLocation{FRONTEND_ENTRY, {}, dist};
}

std::pair<int, int> calculate_window_size(int screen_width, int screen_height) {
  double scale = 0.9;
  if (screen_width >= 1920 && screen_height >= 1080) {
    scale = 0.7;
  } else if (screen_width >= 1440 && screen_height >= 900) {
    scale = 0.8;
  }
  return {static_cast<int>(screen_width * scale), static_cast<int>(screen_height * scale)};
}

void make_process_dpi_aware(PlatformKind platform, DisplayMetrics* metrics) {
  if (platform != PlatformKind::windows || metrics == nullptr) return;
  constexpr long PER_MONITOR_AWARE_V2 = -4;
  constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;
  if (!metrics->set_process_dpi_awareness_context(PER_MONITOR_AWARE_V2) &&
      !metrics->set_process_dpi_awareness(PROCESS_PER_MONITOR_DPI_AWARE)) {
    metrics->set_process_dpi_aware();
  }
}

std::pair<long, long> get_primary_screen_size(PlatformKind platform, DisplayMetrics* metrics) {
  if (metrics == nullptr) return {0, 0};
  try {
    if (platform == PlatformKind::macos) {
      if (auto size = metrics->main_display_pixels()) return *size;
      return {0, 0};
    }
    if (platform == PlatformKind::windows) {
      make_process_dpi_aware(platform, metrics);
      constexpr int SM_CXSCREEN = 0;
      constexpr int SM_CYSCREEN = 1;
      return {metrics->system_metric(SM_CXSCREEN), metrics->system_metric(SM_CYSCREEN)};
    }
  } catch (...) {
    // Unknown, as on any other system.
  }
  return {0, 0};
}

}  // namespace qa
