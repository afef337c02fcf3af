#include "app/window_layout.h"

#include <system_error>

#include "app/console.h"
#include "core/text.h"

namespace qa {

std::optional<FrontendLocation> resolve_webview_frontend_url(
    const std::optional<std::string>& dev_server_value, const std::filesystem::path& base_dir) {
  if (dev_server_value) {
    std::string dev = trim(*dev_server_value);
    if (!dev.empty()) return FrontendLocation{dev, dev, {}};
  }
  const std::filesystem::path dist = base_dir / "webui" / "dist";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dist / "index.html", ec)) return std::nullopt;
  return FrontendLocation{FRONTEND_ENTRY, {}, dist};
}

void print_missing_frontend() {
  console_error_line(std::string("未找到前端构建产物：") + FRONTEND_ENTRY);
  console_error_line("请先在 webui 目录中构建前端：npm ci && npm run build");
  console_error_line(std::string("开发模式可设置环境变量 ") + DEV_SERVER_VARIABLE +
                     "=http://127.0.0.1:5173");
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

std::pair<long, long> get_primary_screen_size(PlatformKind platform, DisplayMetrics* metrics) {
  if (metrics == nullptr) return {0, 0};
  try {
    if (platform == PlatformKind::macos) {
      if (auto size = metrics->main_display_pixels()) return *size;
      return {0, 0};
    }
    if (platform == PlatformKind::windows) {
      constexpr long PER_MONITOR_AWARE_V2 = -4;
      constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;
      if (!metrics->set_process_dpi_awareness_context(PER_MONITOR_AWARE_V2) &&
          !metrics->set_process_dpi_awareness(PROCESS_PER_MONITOR_DPI_AWARE)) {
        metrics->set_process_dpi_aware();
      }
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
