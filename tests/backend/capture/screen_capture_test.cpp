#include "backend/capture/screen_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "backend/capture/png.h"
#include "backend/platform/fake/fake_screen.h"
#include "core/files.h"

namespace qa {
namespace {

using Selection = std::optional<std::vector<long long>>;

WindowsMonitorInfo win_monitor(long l, long t, long r, long b, bool primary,
                               std::u16string device = u"") {
  return {true, l, t, r, b, primary ? 1UL : 0UL, device};
}

struct WindowsFixture {
  std::shared_ptr<FakeWindowsScreen> fake = std::make_shared<FakeWindowsScreen>();
  ScreenCapture capture{ScreenBackend{ScreenSystem::windows, fake, nullptr, nullptr, nullptr}};
  WindowsFixture() {
    fake->monitors = {
        win_monitor(0, 0, 1920, 1080, true, std::u16string(u"\\\\.\\DISPLAY1\0\0", 14)),
        win_monitor(-1920, 0, 0, 1080, false), win_monitor(1920, 0, 3200, 1024, false)};
  }
};

std::vector<int> indexes(const std::vector<CapturedMonitorImage>& images) {
  std::vector<int> out;
  for (const auto& i : images) out.push_back(i.monitor_index);
  return out;
}

TEST(ScreenCaptureWindows, ListingKeepsSystemOrderAndSkipsUnreadableMonitors) {
  WindowsFixture f;
  WindowsMonitorInfo unreadable;
  unreadable.info_ok = false;
  f.fake->monitors.insert(f.fake->monitors.begin() + 1, unreadable);
  const auto list = f.capture.enumerate_windows_monitors();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].dump(),
            R"({"index":0,"left":0,"top":0,"right":1920,"bottom":1080,"width":1920,)"
            R"("height":1080,"is_primary":true,"device":"\\\\.\\DISPLAY1"})");
  EXPECT_EQ(list[1]["index"], 1);
  EXPECT_EQ(list[1]["left"], -1920);
  EXPECT_EQ(list[2]["index"], 2);
}

TEST(ScreenCaptureWindows, SelectionRules) {
  struct Case {
    Selection selection;
    std::vector<int> expected;
    std::string error;  // selection error message
  };
  const Case cases[] = {
      {std::nullopt, {0, 1, 2}, ""},
      {std::vector<long long>{1, 0, 1}, {0, 1}, ""},
      {std::vector<long long>{}, {}, "未选择任何显示器"},
      {std::vector<long long>{0, 9, 7}, {}, "无效的显示器索引: 7"},
      {std::vector<long long>{-1, 2}, {}, "无效的显示器索引: -1"},
  };
  for (const auto& c : cases) {
    WindowsFixture f;
    if (c.error.empty()) {
      EXPECT_EQ(indexes(f.capture.capture_selected_monitor_images(c.selection)), c.expected);
    } else {
      try {
        f.capture.capture_selected_monitor_images(c.selection);
        ADD_FAILURE() << "no error for " << c.error;
      } catch (const MonitorSelectionError& e) {
        EXPECT_EQ(e.what(), c.error);
      }
      EXPECT_TRUE(f.fake->grabbed.empty());
    }
  }
}

TEST(ScreenCaptureWindows, GrabsTheMonitorRectangleOfTheVirtualDesktop) {
  WindowsFixture f;
  const auto images = f.capture.capture_selected_monitor_images(std::vector<long long>{1, 0, 1});
  ASSERT_EQ(f.fake->grabbed.size(), 2u);
  EXPECT_EQ(f.fake->grabbed[0], (std::vector<long>{0, 0, 1920, 1080}));
  EXPECT_EQ(f.fake->grabbed[1], (std::vector<long>{-1920, 0, 0, 1080}));
  EXPECT_EQ(images[1].width, 1920);
  EXPECT_EQ(images[1].height, 1080);
  const RawImage decoded = decode_png(images[1].png_bytes, 3);
  EXPECT_EQ(decoded, to_rgb(fake_solid_image(1920, 1080, 0x80, 0, 7, 4)));
  EXPECT_EQ(images[0].llm_label(1, 2),
            "第 1/2 张截图：显示器 1，主显示器，尺寸 1920x1080，设备：\\\\.\\DISPLAY1");
  EXPECT_EQ(images[1].llm_label(2, 2), "第 2/2 张截图：显示器 2，尺寸 1920x1080");
}

TEST(ScreenCaptureWindows, FailuresAreCaptureErrors) {
  WindowsFixture f;
  f.fake->grab_error = "BitBlt failed";
  EXPECT_THROW(f.capture.capture_selected_monitor_images(std::nullopt), ScreenCaptureError);
  f.fake->monitors.clear();
  try {
    f.capture.capture_selected_monitor_images(std::vector<long long>{});
    ADD_FAILURE();
  } catch (const ScreenCaptureError& e) {
    EXPECT_STREQ(e.what(), "未检测到显示器");
  }
}

TEST(ScreenCaptureCursor, UnreadablePositionIsOrigin) {
  auto win = std::make_shared<FakeWindowsScreen>();
  ScreenCapture capture{ScreenBackend{ScreenSystem::windows, win, nullptr, nullptr, nullptr}};
  EXPECT_EQ(capture.get_cursor_pos(), std::make_pair(0, 0));
  win->cursor = std::make_pair(-5, 17);
  EXPECT_EQ(capture.get_cursor_pos(), std::make_pair(-5, 17));

  auto main = std::make_shared<FakeMainScreen>();
  ScreenCapture other{ScreenBackend{ScreenSystem::other, nullptr, nullptr, main, nullptr}};
  EXPECT_EQ(other.get_cursor_pos(), std::make_pair(0, 0));
  main->pointer = std::make_pair(640, 480);
  EXPECT_EQ(other.get_cursor_pos(), std::make_pair(640, 480));
}

TEST(ScreenCaptureCursor, MacosRoundsHalvesToEvenAndAlwaysReleases) {
  auto mac = std::make_shared<FakeMacosScreen>();
  ScreenCapture capture{ScreenBackend{ScreenSystem::macos, nullptr, mac, nullptr, nullptr}};
  mac->location = {2.5, -3.5};
  EXPECT_EQ(capture.get_cursor_pos(), std::make_pair(2, -4));
  mac->location_throws = true;
  EXPECT_EQ(capture.get_cursor_pos(), std::make_pair(0, 0));
  EXPECT_EQ(mac->releases, 2);
  mac->event_available = false;
  EXPECT_EQ(capture.get_cursor_pos(), std::make_pair(0, 0));
  EXPECT_EQ(mac->releases, 2);
}

struct MacFixture {
  std::shared_ptr<FakeMacosScreen> fake = std::make_shared<FakeMacosScreen>();
  std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
  ScreenCapture capture{ScreenBackend{ScreenSystem::macos, nullptr, fake, nullptr, runner}};
  std::vector<std::string> paths;

  MacFixture() {
    // Left of main, above main, main: listed out of order on purpose.
    fake->displays = {
        {7, {-1920, 0, 1920, 1080}}, {5, {0, -1080, 1920, 1080}}, {3, {0, 0, 1440.5, 899.5}}};
    fake->main_id = 3;
    // A Retina display: twice the points in pixels.
    runner->handler = [this](const FakeProcessRunner::Call& call) {
      paths.push_back(call.args.back());
      write_file(call.args.back(), encode_png(fake_solid_image(2880, 1800, 1, 2, 3)));
      return ProcessOutput{};
    };
  }
};

TEST(ScreenCaptureMacos, OrdersMainThenTopThenLeft) {
  MacFixture f;
  const auto list = f.capture.enumerate_macos_monitors();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["display_id"], 3);
  EXPECT_EQ(list[1]["display_id"], 5);
  EXPECT_EQ(list[2]["display_id"], 7);
  EXPECT_EQ(
      list[0].dump(),
      R"({"index":0,"left":0,"top":0,"right":1440,"bottom":900,"width":1440,"height":900,)"
      R"("is_primary":true,"device":"CGDisplay 3","display_id":3,"capture_display_number":1})");
  EXPECT_EQ(list[2]["capture_display_number"], 3);
  EXPECT_EQ(f.capture.enumerate_windows_monitors(), list);
}

TEST(ScreenCaptureMacos, EqualKeysKeepTheActiveListOrder) {
  MacFixture f;
  f.fake->displays = {{9, {0, 0, 10, 10}}, {4, {0, 0, 10, 10}}, {1, {0, 0, 10, 10}}};
  f.fake->main_id = 1;
  const auto list = f.capture.enumerate_macos_monitors();
  EXPECT_EQ(list[1]["display_id"], 9);
  EXPECT_EQ(list[2]["display_id"], 4);
}

TEST(ScreenCaptureMacos, ListingErrorIsACaptureFailure) {
  MacFixture f;
  f.fake->list_error = 1001;
  try {
    f.capture.enumerate_macos_monitors();
    ADD_FAILURE();
  } catch (const ScreenCaptureError& e) {
    EXPECT_STREQ(e.what(), "CGGetActiveDisplayList failed: 1001");
  }
}

// A system library that cannot be used (a missing entry point, a failed tool start)
// still reaches callers as a capture failure carrying the library's message.
TEST(ScreenCaptureMacos, PlatformExceptionsAreCaptureFailures) {
  struct MissingEntryPoints : FakeMacosScreen {
    std::int32_t cg_get_active_display_list(std::uint32_t, std::uint32_t*,
                                            std::uint32_t*) override {
      throw std::runtime_error("missing entry point CGGetActiveDisplayList");
    }
  };
  auto broken = std::make_shared<MissingEntryPoints>();
  ScreenCapture capture{ScreenBackend{ScreenSystem::macos, nullptr, broken, nullptr, nullptr}};
  const std::function<void()> calls[] = {
      [&] { capture.enumerate_macos_monitors(); },
      [&] { capture.enumerate_windows_monitors(); },
      [&] { capture.capture_selected_monitor_images(std::nullopt); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE();
    } catch (const ScreenCaptureError& e) {
      EXPECT_STREQ(e.what(), "missing entry point CGGetActiveDisplayList");
    }
  }

  MacFixture f;
  f.runner->handler = [](const FakeProcessRunner::Call&) -> ProcessOutput {
    throw std::runtime_error("fork failed");
  };
  EXPECT_THROW(f.capture.capture_macos_display_image(1), ScreenCaptureError);
}

TEST(ScreenCaptureMacos, CapturesEachDisplayWithScreencapture) {
  MacFixture f;
  const auto images = f.capture.capture_selected_monitor_images(std::nullopt);
  ASSERT_EQ(f.runner->calls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& call = f.runner->calls[i];
    EXPECT_EQ(call.program, "screencapture");
    ASSERT_EQ(call.args.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(call.args.begin(), call.args.end() - 1),
              (std::vector<std::string>{"-x", "-t", "png", "-D", std::to_string(i + 1)}));
    EXPECT_EQ(call.limit, std::chrono::seconds(30));
    EXPECT_EQ(std::filesystem::path(call.args.back()).extension(), ".png");
    EXPECT_FALSE(std::filesystem::exists(call.args.back()));
  }
  EXPECT_EQ(images[0].width, 2880);
  EXPECT_EQ(images[0].log_metadata(1, 3)["height"], 1800);
  EXPECT_EQ(images[0].llm_label(1, 3),
            "第 1/3 张截图：显示器 1，主显示器，尺寸 2880x1800，设备：CGDisplay 3");
}

TEST(ScreenCaptureMacos, ToolFailuresNameTheirCause) {
  struct Case {
    ProcessOutput output;
    bool write_file;
    std::string message;
  };
  const Case cases[] = {
      {{true, false, 1, " out text \n", "  could not create image \n"},
       true,
       "could not create image"},
      {{true, false, 1, " out text \n", " \n"}, true, "out text"},
      {{true, false, 3, "", ""}, false, "screencapture 失败，退出码 3"},
      {{true, false, 0, "", ""},
       false,
       "screencapture 未生成截图文件，请检查 macOS「屏幕录制」权限"},
      {{true, true, 0, "", ""}, true, "screencapture 超时（30 秒）"},
  };
  for (const auto& c : cases) {
    MacFixture f;
    f.runner->handler = [&](const FakeProcessRunner::Call& call) {
      f.paths.push_back(call.args.back());
      if (c.write_file) write_file(call.args.back(), "partial");
      return c.output;
    };
    try {
      f.capture.capture_macos_display_image(2);
      ADD_FAILURE() << c.message;
    } catch (const ScreenCaptureError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    ASSERT_EQ(f.paths.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(f.paths[0]));
  }
}

TEST(ScreenCaptureMacos, EmptyOutputFileIsMissingPermission) {
  MacFixture f;
  f.runner->handler = [&](const FakeProcessRunner::Call& call) {
    write_file(call.args.back(), "");
    return ProcessOutput{};
  };
  EXPECT_THROW(f.capture.capture_macos_display_image(1), ScreenCaptureError);
}

TEST(ScreenCaptureOther, OneGrabOnePlaceholderRecord) {
  auto main = std::make_shared<FakeMainScreen>();
  main->image = fake_solid_image(64, 48, 200, 100, 50, 4);
  ScreenCapture capture{ScreenBackend{ScreenSystem::other, nullptr, nullptr, main, nullptr}};
  EXPECT_EQ(capture.enumerate_windows_monitors().at(0).dump(),
            R"({"index":0,"left":0,"top":0,"right":64,"bottom":48,"width":64,"height":48,)"
            R"("is_primary":true,"device":""})");
  main->grabs = 0;
  const auto images = capture.capture_selected_monitor_images(std::nullopt);
  EXPECT_EQ(main->grabs, 1);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].display_name, "显示器 1");
  EXPECT_EQ(decode_png(images[0].png_bytes), to_rgb(main->image));
  EXPECT_THROW(capture.capture_selected_monitor_images(std::vector<long long>{1}),
               MonitorSelectionError);
  main->grab_error = "cannot open display";
  EXPECT_THROW(capture.capture_selected_monitor_images(std::nullopt), ScreenCaptureError);
}

TEST(CapturedMonitorImage, MetadataExtrasAndDataUrl) {
  MonitorShot a{0, "显示器 1", 1920, 1080, true, ""};
  MonitorShot b{1, "显示器 2", 1280, 720, false, "HDMI"};
  EXPECT_EQ(
      screenshots_log_metadata({a, b}).dump(),
      R"([{"position":1,"total":2,"monitor_index":0,"display_name":"显示器 1","width":1920,"height":1080,"is_primary":true,"device":""},)"
      R"({"position":2,"total":2,"monitor_index":1,"display_name":"显示器 2","width":1280,"height":720,"is_primary":false,"device":"HDMI"}])");
  EXPECT_EQ(png_to_data_url("ab"), "data:image/png;base64,YWI=");
  EXPECT_EQ(png_to_data_url(""), "data:image/png;base64,");
}

}  // namespace
}  // namespace qa
