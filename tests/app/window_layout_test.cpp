#include "app/window_layout.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

TEST(WindowLayoutTest, WindowSizeFollowsTheScreen) {
  struct Case {
    int screen_w, screen_h, w, h;
  };
  for (const Case& c :
       {Case{1920, 1080, 1344, 756}, Case{1919, 1080, 1535, 864}, Case{1440, 900, 1152, 720},
        Case{1366, 768, 1229, 691}, Case{2560, 1440, 1792, 1007}, Case{3840, 2160, 2688, 1512}}) {
    EXPECT_EQ(calculate_window_size(c.screen_w, c.screen_h), std::make_pair(c.w, c.h))
        << c.screen_w << "x" << c.screen_h;
  }
}

TEST(WindowLayoutTest, FrontEndIsTheDevelopmentServerOrTheBuiltEntry) {
  test::TempDir dir;
  EXPECT_FALSE(resolve_webview_frontend_url(std::nullopt, dir.path()));
  EXPECT_FALSE(resolve_webview_frontend_url(std::string(" \t\u3000"), dir.path()))
      << "blanks count as unset";
  auto dev = resolve_webview_frontend_url(std::string(" http://127.0.0.1:5173/ "), dir.path());
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->url, "http://127.0.0.1:5173/");
  EXPECT_EQ(dev->dev_server, "http://127.0.0.1:5173/");

  std::filesystem::create_directories(dir.path() / "webui" / "dist" / "index.html");
  EXPECT_FALSE(resolve_webview_frontend_url(std::nullopt, dir.path())) << "a folder is no entry";
  std::filesystem::remove(dir.path() / "webui" / "dist" / "index.html");
  write_file(dir.path() / "webui" / "dist" / "index.html", "<!doctype html>");
  auto built = resolve_webview_frontend_url(std::string(""), dir.path());
  ASSERT_TRUE(built);
  EXPECT_EQ(built->url, "webui/dist/index.html");
  EXPECT_TRUE(built->dev_server.empty());
  EXPECT_EQ(built->dist_dir, dir.path() / "webui" / "dist");
}

// Records the calls; each DPI function can be missing.
class FakeMetrics final : public DisplayMetrics {
 public:
  bool has_context = true, has_shcore = true, has_legacy = true;
  std::vector<std::string> calls;
  std::optional<std::pair<long, long>> mac_size;

  bool set_process_dpi_awareness_context(long context) override {
    calls.push_back("context " + std::to_string(context));
    return has_context;
  }
  bool set_process_dpi_awareness(int value) override {
    calls.push_back("shcore " + std::to_string(value));
    return has_shcore;
  }
  bool set_process_dpi_aware() override {
    calls.push_back("legacy");
    return has_legacy;
  }
  int system_metric(int index) override { return index == 0 ? 2560 : 1440; }
  std::optional<std::pair<long, long>> main_display_pixels() override { return mac_size; }
};

TEST(WindowLayoutTest, WindowsBecomesDpiAwareThroughTheFirstFunctionItHas) {
  struct Case {
    bool context, shcore, legacy;
    std::vector<std::string> calls;
  };
  for (const Case& c :
       {Case{true, true, true, {"context -4"}}, Case{false, true, true, {"context -4", "shcore 2"}},
        Case{false, false, true, {"context -4", "shcore 2", "legacy"}},
        Case{false, false, false, {"context -4", "shcore 2", "legacy"}}}) {
    FakeMetrics metrics;
    metrics.has_context = c.context;
    metrics.has_shcore = c.shcore;
    metrics.has_legacy = c.legacy;
    EXPECT_EQ(get_primary_screen_size(PlatformKind::windows, &metrics),
              std::make_pair(2560L, 1440L));
    EXPECT_EQ(metrics.calls, c.calls);
  }
}

TEST(WindowLayoutTest, ScreenSizeOnMacOsAndElsewhere) {
  FakeMetrics metrics;
  EXPECT_EQ(get_primary_screen_size(PlatformKind::macos, &metrics), std::make_pair(0L, 0L));
  metrics.mac_size = std::make_pair(3024L, 1964L);
  EXPECT_EQ(get_primary_screen_size(PlatformKind::macos, &metrics), std::make_pair(3024L, 1964L));
  EXPECT_TRUE(metrics.calls.empty()) << "no DPI calls outside Windows";
  EXPECT_EQ(get_primary_screen_size(PlatformKind::other, &metrics), std::make_pair(0L, 0L));
  EXPECT_EQ(get_primary_screen_size(PlatformKind::windows, nullptr), std::make_pair(0L, 0L));
}

}  // namespace
}  // namespace qa
