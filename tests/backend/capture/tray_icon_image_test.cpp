#include "backend/capture/tray_icon_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "backend/capture/ico.h"
#include "backend/capture/rgba_png.h"
#include "backend/platform/fake/fake_registry.h"
#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

// A picture that tells which file it came from: every pixel is (tag, side, 0, 255).
RawImage tagged(int tag, int side) {
  RawImage img{side, side, 4, {}};
  for (int i = 0; i < side * side; ++i)
    img.pixels.insert(img.pixels.end(), {std::uint8_t(tag), std::uint8_t(side), 0, 255});
  return img;
}

// An icon file with one PNG-stored picture.
std::string ico_of(const RawImage& img) {
  std::string png = encode_png_rgba(img);
  std::string out("\0\0\1\0\1\0", 6);
  const std::string entry = {char(img.width), char(img.height), 0, 0, 1, 0, 32, 0};
  out += entry;
  for (std::uint32_t v : {std::uint32_t(png.size()), std::uint32_t(22)})
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
  return out + png;
}

// The icon files, each with its own tag in red.
const std::map<std::string, int> kTags = {{"logo.ico", 1},
                                          {"logo_light.ico", 2},
                                          {"logo_32x32.png", 3},
                                          {"logo_16x16.png", 4},
                                          {"logo_64x64.png", 5},
                                          {"logo_light_32x32.png", 6},
                                          {"logo_light_16x16.png", 7}};

void add_file(const fs::path& dir, const std::string& name) {
  const int tag = kTags.at(name);
  const int side = name.find("16x16") != std::string::npos   ? 16
                   : name.find("64x64") != std::string::npos ? 64
                                                             : 32;
  if (name.ends_with(".ico")) {
    write_file(dir / name, ico_of(tagged(tag, side)));
  } else {
    write_file(dir / name, encode_png_rgba(tagged(tag, side)));
  }
}

// 0 = the drawn picture.
int tag_of(const RawImage& img) {
  if (img == draw_fallback_tray_icon()) return 0;
  return img.pixels.at(0);
}

enum class Theme { none, light, dark, unreadable };

void set_theme(FakeRegistry& registry, Theme theme) {
  if (theme == Theme::none) return;
  registry.create_key(RegistryRoot::current_user, WINDOWS_THEME_KEY);
  if (theme == Theme::unreadable) {
    registry.values(RegistryRoot::current_user, WINDOWS_THEME_KEY)
        .insert_or_assign(WINDOWS_LIGHT_THEME_VALUE, std::string(1, '0'));
  } else {
    registry.dwords(RegistryRoot::current_user, WINDOWS_THEME_KEY)[WINDOWS_LIGHT_THEME_VALUE] =
        theme == Theme::light ? 1 : 0;
  }
}

TEST(WindowsDarkMode, OnlyAZeroDwordOnWindowsIsDark) {
  struct Case {
    PlatformKind platform;
    Theme theme;
    bool dark;
  };
  for (const Case& c : {Case{PlatformKind::windows, Theme::dark, true},
                        Case{PlatformKind::windows, Theme::light, false},
                        Case{PlatformKind::windows, Theme::none, false},
                        Case{PlatformKind::windows, Theme::unreadable, false},
                        Case{PlatformKind::macos, Theme::dark, false},
                        Case{PlatformKind::other, Theme::dark, false}}) {
    FakeRegistry registry;
    set_theme(registry, c.theme);
    EXPECT_EQ(is_windows_dark_mode(c.platform, registry), c.dark)
        << int(c.platform) << " " << int(c.theme);
  }
}

TEST(MakeTrayIconImage, ChoosesByPlatformThemeAndWhatCanBeRead) {
  struct Case {
    const char* label;
    PlatformKind platform;
    Theme theme;
    std::vector<std::string> files;
    std::vector<std::string> damaged;
    int expected_tag;
  };
  const std::vector<std::string> all = {
      "logo.ico",       "logo_light.ico",       "logo_32x32.png",      "logo_16x16.png",
      "logo_64x64.png", "logo_light_32x32.png", "logo_light_16x16.png"};
  const std::vector<Case> cases = {
      {"windows dark, everything", PlatformKind::windows, Theme::dark, all, {}, 2},
      {"windows dark, only logo.ico", PlatformKind::windows, Theme::dark, {"logo.ico"}, {}, 1},
      {"windows dark, damaged icons",
       PlatformKind::windows,
       Theme::dark,
       all,
       {"logo.ico", "logo_light.ico"},
       6},
      {"windows dark, only plain pngs",
       PlatformKind::windows,
       Theme::dark,
       {"logo_16x16.png", "logo_64x64.png"},
       {},
       4},
      {"windows light, everything", PlatformKind::windows, Theme::light, all, {}, 1},
      {"windows light, damaged logo.ico",
       PlatformKind::windows,
       Theme::light,
       all,
       {"logo.ico"},
       3},
      {"windows light, only light files",
       PlatformKind::windows,
       Theme::light,
       {"logo_light.ico", "logo_light_32x32.png", "logo_light_16x16.png"},
       {},
       0},
      {"windows light, only 64", PlatformKind::windows, Theme::light, {"logo_64x64.png"}, {}, 5},
      {"windows, no theme value", PlatformKind::windows, Theme::none, all, {}, 1},
      {"linux, everything", PlatformKind::other, Theme::none, all, {}, 3},
      {"linux, icons only",
       PlatformKind::other,
       Theme::none,
       {"logo.ico", "logo_light.ico"},
       {},
       0},
      {"linux, damaged 32", PlatformKind::other, Theme::none, all, {"logo_32x32.png"}, 4},
      {"macos dark registry ignored", PlatformKind::macos, Theme::dark, all, {}, 3},
      {"no files", PlatformKind::windows, Theme::dark, {}, {}, 0},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const auto& f : c.files) add_file(dir.path(), f);
    for (const auto& f : c.damaged) write_file(dir.path() / f, "damaged");
    FakeRegistry registry;
    set_theme(registry, c.theme);
    EXPECT_EQ(tag_of(make_tray_icon_image(dir.path(), c.platform, registry)), c.expected_tag)
        << c.label;
  }
}

TEST(MakeTrayIconImage, MissingFolderGivesTheDrawnSquare) {
  FakeRegistry registry;
  const RawImage img = make_tray_icon_image("/nonexistent/assets", PlatformKind::other, registry);
  ASSERT_EQ(img.width, 64);
  ASSERT_EQ(img.height, 64);
  ASSERT_EQ(img.channels, 4);
  auto px = [&](int x, int y) {
    const std::uint8_t* p = img.pixels.data() + (y * 64 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<int, 4> blue = {29, 38, 96, 255};
  const std::array<int, 4> clear = {0, 0, 0, 0};
  for (auto [x, y] : {std::pair{12, 12}, {14, 30}, {52, 52}, {30, 50}, {50, 13}, {52, 40}})
    EXPECT_EQ(px(x, y), blue) << x << "," << y;
  for (auto [x, y] : {std::pair{11, 12}, {15, 15}, {32, 32}, {49, 30}, {53, 53}, {0, 0}, {63, 63}})
    EXPECT_EQ(px(x, y), clear) << x << "," << y;
}

// The files in the repository's assets folder are what a real run reads.
TEST(MakeTrayIconImage, TheShippedArtworkLoads) {
  const fs::path assets = QA_SOURCE_DIR "/assets";
  for (const char* name : {"logo.ico", "logo_light.ico"}) {
    const RawImage img = load_ico(assets / name);
    EXPECT_EQ(img.width, 32) << name;
    EXPECT_EQ(img.height, 32) << name;
  }
  FakeRegistry registry;
  const RawImage linux_image = make_tray_icon_image(assets, PlatformKind::other, registry);
  EXPECT_EQ(linux_image.width, 32);
  EXPECT_NE(linux_image, draw_fallback_tray_icon());
}

}  // namespace
}  // namespace qa
