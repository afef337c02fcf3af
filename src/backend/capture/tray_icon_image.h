#pragma once
// The picture in the system tray: chosen from the icon files in the program's
// "assets" folder by platform and theme, drawn when none can be read.

#include <filesystem>
#include <optional>
#include <string>

#include "backend/platform/platform_kind.h"
#include "backend/platform/raw_image.h"
#include "backend/platform/registry.h"

namespace qa {

inline constexpr const char* WINDOWS_THEME_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const char* WINDOWS_LIGHT_THEME_VALUE = "SystemUsesLightTheme";

// Windows with the dark theme: "SystemUsesLightTheme" is 0. Any other platform, and
// any failure to read it, counts as light.
bool is_windows_dark_mode(PlatformKind platform, Registry& registry);

// The file as RGBA; nullopt when it is missing or cannot be decoded.
std::optional<RawImage> read_png_rgba(const std::filesystem::path& path);

// 64 × 64, transparent, with a dark blue square outline: what the tray shows when no
// icon file can be read.
RawImage draw_fallback_tray_icon();

// The tray image as RGBA; never fails.
RawImage make_tray_icon_image(const std::filesystem::path& assets_dir, PlatformKind platform,
                              Registry& registry);

}  // namespace qa
