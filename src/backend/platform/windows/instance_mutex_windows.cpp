#include <windows.h>

#include "backend/platform/instance_mutex.h"
#include "backend/platform/tray.h"
#include "core/wide_text.h"

namespace qa {
namespace {

class WindowsInstanceMutex final : public InstanceMutexApi {
 public:
  unsigned long create_owned_mutex(const std::string& name) override {
    // Never closed: the mutex marks this copy until the process ends.
    CreateMutexW(nullptr, TRUE, to_wide(name).c_str());
    return GetLastError();
  }
  bool mutex_exists(const std::string& name) override {
    // Another user's copy answers "access denied": it is not the one a command reaches.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, to_wide(name).c_str());
    if (mutex == nullptr) return false;
    CloseHandle(mutex);
    return true;
  }
  void* find_window(const std::string& title) override {
    return FindWindowW(nullptr, to_wide(title).c_str());
  }
  void show_window(void* window, int command) override {
    ShowWindow(static_cast<HWND>(window), command);
  }
  void set_foreground_window(void* window) override {
    SetForegroundWindow(static_cast<HWND>(window));
  }
  bool ask_tray_to_show() override {
    HWND tray = FindWindowW(to_wide(BUILTIN_TRAY_WINDOW_CLASS).c_str(), nullptr);
    if (tray == nullptr) return false;
    // The window it opens may come to the front: this start is the user's doing.
    DWORD owner = 0;
    GetWindowThreadProcessId(tray, &owner);
    AllowSetForegroundWindow(owner);
    return PostMessageW(tray, RegisterWindowMessageW(to_wide(BUILTIN_TRAY_SHOW_MESSAGE).c_str()), 0,
                        0) != 0;
  }
};

}  // namespace

InstanceMutexApi* host_instance_mutex_api() {
  static WindowsInstanceMutex api;
  return &api;
}

}  // namespace qa
