#include "backend/capture/tray_icon_image.h"

#include <initializer_list>

#include "backend/capture/ico.h"
#include "backend/capture/image_ops.h"
#include "backend/capture/png.h"
#include "core/files.h"

namespace qa {

namespace {

std::optional<RawImage> first_ico(const std::filesystem::path& dir,
                                  std::initializer_list<const char*> names) {
  for (const char* name : names) {
    try {
      return load_ico(dir / name);
    } catch (const std::exception&) {
      // Missing or damaged: the next one.
    }
  }
  return std::nullopt;
}

std::optional<RawImage> first_png(const std::filesystem::path& dir,
                                  std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (auto image = read_png_rgba(dir / name)) return image;
  return std::nullopt;
}

}  // namespace

bool is_windows_dark_mode(PlatformKind platform, Registry& registry) {
  if (platform != PlatformKind::windows) return false;
  try {
    auto key =
        registry.open_key(RegistryRoot::current_user, WINDOWS_THEME_KEY, RegistryAccess::read);
    return key->query_dword(WINDOWS_LIGHT_THEME_VALUE) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<RawImage> read_png_rgba(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  try {
    return decode_png(*bytes, 4);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

RawImage draw_fallback_tray_icon() {
  RawImage image{64, 64, 4, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
  draw_rectangle_outline(image, 12, 12, 52, 52, {29, 38, 96, 255}, 3);
  return image;
}

RawImage make_tray_icon_image(const std::filesystem::path& assets_dir, PlatformKind platform,
                              Registry& registry) {
  std::optional<RawImage> image;
  if (platform == PlatformKind::windows) {
    if (is_windows_dark_mode(platform, registry)) {
      image = first_ico(assets_dir, {"logo_light.ico", "logo.ico"});
      if (!image)
        image = first_png(assets_dir, {"logo_light_32x32.png", "logo_light_16x16.png",
                                       "logo_32x32.png", "logo_16x16.png"});
    } else {
      image = first_ico(assets_dir, {"logo.ico"});
      if (!image) image = first_png(assets_dir, {"logo_32x32.png", "logo_16x16.png"});
    }
  }
  if (!image) image = first_png(assets_dir, {"logo_32x32.png", "logo_16x16.png", "logo_64x64.png"});
  if (!image) return draw_fallback_tray_icon();
  return std::move(*image);
}

}  // namespace qa
