// The Win32 bindings against the system itself (Wine in CI): the single-instance mutex,
// the DPI calls and screen metrics, and the registry values of start at login.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "backend/platform/active_window.h"
#include "backend/platform/display_metrics.h"
#include "backend/platform/instance_mutex.h"
#include "backend/platform/keyboard_events.h"
#include "backend/platform/registry.h"
#include "core/crypto.h"
#include "core/text.h"
#include "support/time_scale.h"

namespace qa {
namespace {

std::string unique_name(const std::string& prefix) { return prefix + hex_lower(random_bytes(8)); }

TEST(WindowsBindings, ASecondOwnedMutexOfTheSameNameFindsTheFirst) {
  InstanceMutexApi* api = host_instance_mutex_api();
  ASSERT_NE(api, nullptr);
  constexpr unsigned long kAlreadyExists = 183;
  const std::string name = unique_name("Local\\quindle_test_");
  EXPECT_NE(api->create_owned_mutex(name), kAlreadyExists);
  EXPECT_EQ(api->create_owned_mutex(name), kAlreadyExists);
  EXPECT_EQ(api->find_window(unique_name("quindle test window ")), nullptr);
}

TEST(WindowsBindings, TheDpiChainFindsAFunctionAndTheScreenHasASize) {
  DisplayMetrics* metrics = host_display_metrics();
  ASSERT_NE(metrics, nullptr);
  constexpr long kPerMonitorAwareV2 = -4;
  EXPECT_TRUE(metrics->set_process_dpi_awareness_context(kPerMonitorAwareV2) ||
              metrics->set_process_dpi_aware());
  EXPECT_GT(metrics->system_metric(0), 0);  // SM_CXSCREEN
  EXPECT_GT(metrics->system_metric(1), 0);  // SM_CYSCREEN
}

TEST(WindowsBindings, TheForegroundWindowGivesItsProgramAndTitle) {
  const wchar_t* title = L"数据库 - KeePass";
  HWND window = CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  if (GetForegroundWindow() != window) {
    DestroyWindow(window);
    GTEST_SKIP() << "the system gave the focus to another window";
  }
  const std::optional<ActiveWindow> seen = host_active_window_source()->active_window();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->title, "数据库 - KeePass");
  EXPECT_EQ(ascii_lower(seen->app), "qa_platform_tests.exe");
  DestroyWindow(window);
}

TEST(WindowsBindings, RegistryStringsRoundTripAsUtf8) {
  Registry& registry = host_registry();
  const std::string name = unique_name("quindle_test_");
  const std::string data = "\"C:\\Users\\张三\\程序\\quindle_assistant.exe\"";
  {
    auto key = registry.open_key(RegistryRoot::current_user, "Software", RegistryAccess::set_value);
    key->set_string(name, data);
  }
  auto key = registry.open_key(RegistryRoot::current_user, "Software", RegistryAccess::read);
  EXPECT_EQ(key->query_string(name), data);
  registry.open_key(RegistryRoot::current_user, "Software", RegistryAccess::set_value)
      ->delete_value(name);
  try {
    key->query_string(name);
    ADD_FAILURE() << "the value is still there";
  } catch (const RegistryError& e) {
    EXPECT_TRUE(e.not_found()) << e.code();
  }
}

TEST(WindowsBindings, TheLowLevelHookSeesAReturnKeyPress) {
  KeyboardHookApi* api = host_keyboard_hook();
  ASSERT_NE(api, nullptr);
  // Our own presses are marked and swallowed: on a real desktop they must not reach
  // the window in front.
  constexpr ULONG_PTR kOurs = 0x51a7e;
  bool saw_return = false;
  HookProc proc = [&](int n_code, std::uintptr_t w_param, std::intptr_t l_param) -> std::intptr_t {
    const auto* record = reinterpret_cast<const KbdLlHookRecord*>(l_param);
    if (n_code >= 0 && record->dwExtraInfo == kOurs) {
      if (w_param == WIN_WM_KEYDOWN && record->vkCode == WIN_VK_RETURN) saw_return = true;
      return 1;
    }
    return api->call_next_hook(n_code, w_param, l_param);
  };
  const std::uintptr_t hook = api->install_low_level_hook(&proc);
  ASSERT_NE(hook, 0u) << api->last_error();
  INPUT press[2] = {};
  press[0].type = press[1].type = INPUT_KEYBOARD;
  press[0].ki.wVk = press[1].ki.wVk = VK_RETURN;
  press[1].ki.dwFlags = KEYEVENTF_KEYUP;
  press[0].ki.dwExtraInfo = press[1].ki.dwExtraInfo = kOurs;
  ASSERT_EQ(SendInput(2, press, sizeof(INPUT)), 2u);
  const auto give_up = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(10));
  while (!saw_return && std::chrono::steady_clock::now() < give_up) {
    if (!api->pump_one_message()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  api->uninstall_hook(hook);
  EXPECT_TRUE(saw_return);
}

}  // namespace
}  // namespace qa
#endif
