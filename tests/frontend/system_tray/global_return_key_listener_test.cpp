#include "frontend/system_tray/global_return_key_listener.h"

#include <gtest/gtest.h>

#include "backend/platform/fake/fake_keyboard_events.h"

namespace qa {
namespace {

constexpr std::uint32_t WIN_VK_SHIFT = 0x10;

struct Harness {
  explicit Harness(PlatformKind kind)
      : listener([this] { ++presses; }, [this](const std::string& s) { status.push_back(s); }, stop,
                 KeyListenerPlatform{kind, &quartz, &hook}) {}
  std::intptr_t send(std::uintptr_t message, std::uint32_t vk, std::uint32_t flags = 0,
                     int n_code = 0) {
    KbdLlHookRecord record{vk, 0x1C, flags, 0, 0};
    return listener.hook_proc(n_code, message, reinterpret_cast<std::intptr_t>(&record));
  }
  int presses = 0;
  std::vector<std::string> status;
  Event stop;
  FakeQuartzEvents quartz;
  FakeKeyboardHook hook;
  GlobalReturnKeyListener listener;
};

TEST(ReturnKeyListener, UnsupportedPlatformReportsAtOnceWithoutThread) {
  Harness h(PlatformKind::other);
  h.listener.start();
  EXPECT_FALSE(h.listener.has_thread());
  EXPECT_EQ(h.status, std::vector<std::string>{"回车键监听未启用：当前平台不支持全局键盘监听"});
}

TEST(ReturnKeyListener, MacTapCountsReturnAndKeypadEnterWithoutRepeats) {
  Harness h(PlatformKind::macos);
  struct Case {
    std::uint32_t type;
    std::int64_t keycode, autorepeat;
    int presses;
  };
  const Case cases[] = {
      {MAC_EVENT_KEY_DOWN, 36, 0, 1},  // Return, any modifiers
      {MAC_EVENT_KEY_DOWN, 76, 0, 1},  // keypad Enter
      {MAC_EVENT_KEY_DOWN, 36, 1, 0},  // held: auto-repeat
      {MAC_EVENT_KEY_DOWN, 0, 0, 0},   // another key
      {11, 36, 0, 0},                  // key-up
  };
  for (const auto& c : cases) {
    h.presses = 0;
    h.listener.tap_callback(c.type, {c.keycode, c.autorepeat});
    EXPECT_EQ(h.presses, c.presses) << c.keycode << " " << c.autorepeat;
  }
}

TEST(ReturnKeyListener, WindowsHookCountsFirstKeyDownOfEachPress) {
  Harness h(PlatformKind::windows);
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN);
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN);  // held: repeats carry no marker of their own
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN);
  EXPECT_EQ(h.presses, 1);
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN, WIN_LLKHF_EXTENDED);  // keypad Enter while Return is held
  EXPECT_EQ(h.presses, 2);
  h.send(WIN_WM_KEYUP, WIN_VK_RETURN);
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN);
  EXPECT_EQ(h.presses, 3);
  // Every event went on to the next hook.
  EXPECT_EQ(h.hook.passed_on().size(), 6u);
}

TEST(ReturnKeyListener, WindowsHookIgnoresOtherKeysAltReturnAndNegativeCodes) {
  Harness h(PlatformKind::windows);
  h.send(WIN_WM_KEYDOWN, WIN_VK_SHIFT);  // Shift held, then Return counts
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN);
  h.send(WIN_WM_KEYUP, WIN_VK_RETURN);
  EXPECT_EQ(h.presses, 1);
  h.send(WIN_WM_SYSKEYDOWN, WIN_VK_RETURN);  // Alt+Return
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN);     // still the same held key after Alt is released
  h.send(WIN_WM_SYSKEYUP, WIN_VK_RETURN);
  EXPECT_EQ(h.presses, 1);
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN, 0, -1);  // not for the hook to handle
  EXPECT_EQ(h.presses, 1);
  EXPECT_EQ(h.hook.passed_on().size(), 7u);
}

TEST(ReturnKeyListener, WindowsHookIgnoresPressesAfterStop) {
  Harness h(PlatformKind::windows);
  h.stop.set();
  h.send(WIN_WM_KEYDOWN, WIN_VK_RETURN);
  EXPECT_EQ(h.presses, 0);
  EXPECT_EQ(h.hook.passed_on(), std::vector<std::uintptr_t>{WIN_WM_KEYDOWN});
}

}  // namespace
}  // namespace qa
