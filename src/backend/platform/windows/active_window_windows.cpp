// The foreground window: its process image's file name and its title. Compiled on
// Windows only.
#include <windows.h>

#include <string>

#include "backend/platform/active_window.h"
#include "core/wide_text.h"

namespace qa {

namespace {

std::string image_file_name(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == 0) return "";
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return "";
  wchar_t path[MAX_PATH * 2] = {};
  DWORD size = static_cast<DWORD>(sizeof(path) / sizeof(path[0]));
  std::wstring name;
  if (QueryFullProcessImageNameW(process, 0, path, &size)) {
    name.assign(path, size);
    const auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
  }
  CloseHandle(process);
  return from_wide(name);
}

class Win32ActiveWindowSource final : public ActiveWindowSource {
 public:
  std::optional<ActiveWindow> active_window() override {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return std::nullopt;
    wchar_t title[1024] = {};
    const int n = GetWindowTextW(window, title, static_cast<int>(sizeof(title) / sizeof(title[0])));
    return ActiveWindow{image_file_name(window),
                        from_wide(std::wstring_view(title, n > 0 ? n : 0))};
  }
};

}  // namespace

std::unique_ptr<ActiveWindowSource> host_active_window_source() {
  return std::make_unique<Win32ActiveWindowSource>();
}

}  // namespace qa
