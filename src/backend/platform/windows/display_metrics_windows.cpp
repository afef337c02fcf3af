// Screen metrics and DPI awareness on Windows. The DPI functions are looked up at run
// time: each exists only from some Windows version on.
#include <windows.h>

#include "backend/platform/display_metrics.h"

namespace qa {
namespace {

template <class Fn>
Fn* find_function(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class WindowsDisplayMetrics final : public DisplayMetrics {
 public:
  bool set_process_dpi_awareness_context(long context) override {
    using Fn = BOOL WINAPI(HANDLE);
    auto* fn = find_function<Fn>(L"user32.dll", "SetProcessDpiAwarenessContext");
    if (fn == nullptr) return false;
    fn(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(context)));
    return true;
  }
  bool set_process_dpi_awareness(int value) override {
    using Fn = HRESULT WINAPI(int);
    auto* fn = find_function<Fn>(L"shcore.dll", "SetProcessDpiAwareness");
    if (fn == nullptr) return false;
    fn(value);
    return true;
  }
  bool set_process_dpi_aware() override {
    using Fn = BOOL WINAPI();
    auto* fn = find_function<Fn>(L"user32.dll", "SetProcessDPIAware");
    if (fn == nullptr) return false;
    fn();
    return true;
  }
  int system_metric(int index) override { return GetSystemMetrics(index); }
  std::optional<std::pair<long, long>> main_display_pixels() override { return std::nullopt; }
};

}  // namespace

DisplayMetrics* host_display_metrics() {
  static WindowsDisplayMetrics metrics;
  return &metrics;
}

}  // namespace qa
