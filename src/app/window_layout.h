#pragma once
// Where the main window's page comes from and how large the window opens.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "backend/platform/display_metrics.h"
#include "backend/platform/platform_kind.h"

namespace qa {

inline constexpr int DEFAULT_WINDOW_WIDTH = 1320;
inline constexpr int DEFAULT_WINDOW_HEIGHT = 860;
inline constexpr int MIN_WINDOW_WIDTH = 800;
inline constexpr int MIN_WINDOW_HEIGHT = 500;
inline constexpr const char* FRONTEND_ENTRY = "webui/dist/index.html";
inline constexpr const char* DEV_SERVER_VARIABLE = "WEXMOOR_WEBVIEW_DEV_SERVER_URL";

struct FrontendLocation {
  // What start-up prints: the development server's address or the relative entry.
  std::string url;
  // The development server's address; empty for the built front end.
  std::string dev_server;
  // The built front end's folder (webui/dist under the program folder).
  std::filesystem::path dist_dir;
};

// dev_server_value: the development-server variable's value, if set. nullopt when the
// built front end is missing and no development server is given.
std::optional<FrontendLocation> resolve_webview_frontend_url(
    const std::optional<std::string>& dev_server_value, const std::filesystem::path& base_dir);

std::pair<int, int> calculate_window_size(int screen_width, int screen_height);

// Windows: makes the whole process DPI-aware, the newest way the system offers first, so
// that screen sizes, cursor positions and screenshots are physical pixels from then on.
// Elsewhere, or without metrics, nothing.
void make_process_dpi_aware(PlatformKind platform, DisplayMetrics* metrics);

// Physical pixels; (0, 0) when unknown. On Windows this first makes the process
// DPI-aware (above).
std::pair<long, long> get_primary_screen_size(PlatformKind platform, DisplayMetrics* metrics);

}  // namespace qa
