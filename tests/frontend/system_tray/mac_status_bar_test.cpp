#include "frontend/system_tray/mac_status_bar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backend/capture/png.h"
#include "backend/capture/rgba_png.h"
#include "backend/platform/fake/fake_appkit.h"
#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

void write_png(const fs::path& file, int side) {
  RawImage img{side, side, 4, std::vector<std::uint8_t>(std::size_t(side) * side * 4, 200)};
  write_file(file, encode_png_rgba(img));
}

struct Bar {
  FakeAppKit kit;
  test::TempDir assets;
  std::vector<std::string> calls;
  MacStatusBar bar{[this] { calls.push_back("show"); }, [this] { calls.push_back("quit"); },
                   MacStatusBarContext{PlatformKind::macos, AppKitLoad{&kit, ""}, assets.path()}};
};

using Candidates = std::vector<std::pair<std::string, bool>>;

TEST(MacStatusBar, CandidatesFollowTheAppearance) {
  Bar dark;
  dark.kit.appearance = NS_APPEARANCE_NAME_DARK_AQUA;
  EXPECT_TRUE(dark.bar.prefers_light_status_icon());
  EXPECT_EQ(dark.kit.appearance_questions,
            (std::vector<std::string>{"NSAppearanceNameDarkAqua", "NSAppearanceNameAqua"}));
  EXPECT_EQ(dark.bar.status_icon_candidates(), (Candidates{{"logo_light_128x128.png", false},
                                                           {"logo_light_64x64.png", false},
                                                           {"logo_light_32x32.png", false},
                                                           {"logo_mac@2x.png", true},
                                                           {"logo_mac.png", true},
                                                           {"logo_64x64.png", false}}));
  Bar light;
  EXPECT_FALSE(light.bar.prefers_light_status_icon());
  EXPECT_EQ(light.bar.status_icon_candidates(), (Candidates{{"logo_128x128.png", false},
                                                            {"logo_64x64.png", false},
                                                            {"logo_mac@2x.png", true},
                                                            {"logo_mac.png", true},
                                                            {"logo_light_64x64.png", false},
                                                            {"logo_light_32x32.png", false}}));
  Bar failing;
  failing.kit.appearance = NS_APPEARANCE_NAME_DARK_AQUA;
  failing.kit.appearance_fails = true;
  EXPECT_FALSE(failing.bar.prefers_light_status_icon());
}

TEST(MacStatusBar, ShippedArtworkPicksTheRightFirstChoice) {
  for (bool dark : {true, false}) {
    FakeAppKit kit;
    if (dark) kit.appearance = NS_APPEARANCE_NAME_DARK_AQUA;
    MacStatusBar bar({}, {}, {PlatformKind::macos, {&kit, ""}, QA_SOURCE_DIR "/assets"});
    ASSERT_NE(bar.load_mac_status_icon(), nullptr);
    const auto bytes = read_file(fs::path(QA_SOURCE_DIR "/assets") /
                                 (dark ? "logo_light_128x128.png" : "logo_128x128.png"));
    ASSERT_TRUE(bytes);
    // The 128-pixel file keeps its pixels.
    EXPECT_EQ(decode_png(kit.images.at(0).data, 4), decode_png(*bytes, 4)) << dark;
  }
}

TEST(MacStatusBar, SmallIconsAreEnlargedLargeOnesKept) {
  struct Case {
    const char* file;
    int side;
    int expected_side;
    bool is_template;
  };
  for (const Case& c :
       {Case{"logo_light_32x32.png", 32, 36, false}, Case{"logo_mac.png", 18, 36, true},
        Case{"logo_light_128x128.png", 128, 128, false}, Case{"logo_mac@2x.png", 36, 36, true}}) {
    Bar b;
    b.kit.appearance = NS_APPEARANCE_NAME_DARK_AQUA;
    write_png(b.assets.path() / c.file, c.side);
    ASSERT_NE(b.bar.load_mac_status_icon(), nullptr) << c.file;
    const auto& image = b.kit.images.at(0);
    const RawImage pixels = decode_png(image.data, 4);
    EXPECT_EQ(pixels.width, c.expected_side) << c.file;
    EXPECT_EQ(pixels.height, c.expected_side) << c.file;
    EXPECT_EQ(image.size, (std::pair{18.0, 18.0})) << c.file;
    EXPECT_EQ(image.is_template, c.is_template) << c.file;
  }
}

TEST(MacStatusBar, UnusableCandidatesArePassedOver) {
  Bar b;
  write_file(b.assets.path() / "logo_128x128.png", "damaged");
  write_png(b.assets.path() / "logo_mac.png", 18);
  ASSERT_NE(b.bar.load_mac_status_icon(), nullptr);
  EXPECT_EQ(b.kit.images.at(0).is_template, true);

  Bar no_images;
  write_png(no_images.assets.path() / "logo_128x128.png", 128);
  no_images.kit.images_fail = true;
  EXPECT_EQ(no_images.bar.load_mac_status_icon(), nullptr);
}

TEST(MacStatusBar, WithAnIconTheItemIsSquareAndImageOnly) {
  Bar b;
  write_png(b.assets.path() / "logo_128x128.png", 128);
  b.bar.start();
  ASSERT_TRUE(b.bar.has_status_item());
  EXPECT_EQ(b.kit.application_calls, 1);
  ASSERT_EQ(b.kit.status_items.size(), 1u);
  const auto& item = b.kit.status_items[0];
  EXPECT_EQ(item.length, NS_SQUARE_STATUS_ITEM_LENGTH);
  EXPECT_EQ(item.image, 0);
  EXPECT_TRUE(item.image_only);
  EXPECT_TRUE(item.scales_proportionally);
  EXPECT_EQ(item.title, "");
  EXPECT_EQ(item.tool_tip, "OrvessaAI日报助手");
  EXPECT_EQ(item.menu, 0);
}

TEST(MacStatusBar, WithoutAnIconTheNameShowsAsText) {
  for (bool invalid_image : {false, true}) {
    Bar b;
    if (invalid_image) {
      write_png(b.assets.path() / "logo_128x128.png", 128);
      b.kit.images_invalid = true;
    }
    b.bar.start();
    const auto& item = b.kit.status_items.at(0);
    EXPECT_EQ(item.length, NS_VARIABLE_STATUS_ITEM_LENGTH);
    EXPECT_FALSE(item.image);
    EXPECT_EQ(item.title, "OrvessaAI");
    EXPECT_EQ(item.tool_tip, "OrvessaAI日报助手");
    EXPECT_EQ(item.menu, 0);
  }
}

TEST(MacStatusBar, MenuSendsItsActionsToTheCallbacks) {
  Bar b;
  b.bar.start();
  ASSERT_EQ(b.kit.menus.size(), 1u);
  const auto& menu = b.kit.menus[0];
  EXPECT_EQ(menu.title, "OrvessaAI日报助手");
  ASSERT_EQ(menu.items.size(), 2u);
  EXPECT_EQ(menu.items[0].title, "显示窗口");
  EXPECT_EQ(menu.items[0].action, "showWindow:");
  EXPECT_EQ(menu.items[1].title, "退出程序");
  EXPECT_EQ(menu.items[1].action, "quitApp:");
  for (const auto& item : menu.items) EXPECT_EQ(item.key_equivalent, "");
  b.kit.click(0);
  b.kit.click(1);
  EXPECT_EQ(b.calls, (std::vector<std::string>{"show", "quit"}));
}

TEST(MacStatusBar, StopRemovesTheItemOnce) {
  Bar b;
  b.bar.start();
  b.bar.stop();
  EXPECT_FALSE(b.bar.has_status_item());
  EXPECT_TRUE(b.kit.status_items.at(0).removed);
  b.bar.stop();
}

TEST(MacStatusBar, StartFailsWhereItCannotRun) {
  FakeAppKit kit;
  MacStatusBarContext linux_context;
  linux_context.platform = PlatformKind::other;
  linux_context.appkit.appkit = &kit;
  linux_context.assets_dir = "/nonexistent";
  MacStatusBar on_linux({}, {}, linux_context);
  try {
    on_linux.start();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "macOS 状态栏仅支持 darwin 平台");
  }
  MacStatusBarContext missing;
  missing.platform = PlatformKind::macos;
  missing.appkit.error = "dlopen failed";
  missing.assets_dir = "/nonexistent";
  MacStatusBar no_appkit({}, {}, missing);
  try {
    no_appkit.start();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "缺少 AppKit 桥接：dlopen failed");
  }
  EXPECT_TRUE(kit.status_items.empty());
}

}  // namespace
}  // namespace qa
