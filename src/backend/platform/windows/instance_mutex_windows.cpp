#include <windows.h>

#include "backend/platform/instance_mutex.h"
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
  void* find_window(const std::string& title) override {
    return FindWindowW(nullptr, to_wide(title).c_str());
  }
  void show_window(void* window, int command) override {
    ShowWindow(static_cast<HWND>(window), command);
  }
  void set_foreground_window(void* window) override {
    SetForegroundWindow(static_cast<HWND>(window));
  }
};

}  // namespace

InstanceMutexApi* host_instance_mutex_api() {
  static WindowsInstanceMutex api;
  return &api;
}

}  // namespace qa
