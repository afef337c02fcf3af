// The tray through shell32's notification area. Compiled on Windows only.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "backend/platform/tray.h"
#include "core/wide_text.h"

namespace qa {
namespace {

constexpr UINT kIconId = 1;
constexpr UINT kNotifyMessage = WM_APP + 1;
constexpr UINT kTooltipMessage = WM_APP + 2;
constexpr std::size_t kTipChars = 127;  // szTip holds 128 with the final zero

// The picture as an icon: a 32-bit colour bitmap with its alpha, and an empty mask.
HICON icon_from(const RawImage& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = image.width;
  header.bV5Height = -image.height;  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  const std::size_t step = image.channels == 4 ? 4 : 3;
  for (std::size_t i = 0; i < pixels && (i + 1) * step <= image.pixels.size(); ++i) {
    const std::uint8_t* in = image.pixels.data() + i * step;
    out[i * 4 + 0] = in[2];
    out[i * 4 + 1] = in[1];
    out[i * 4 + 2] = in[0];
    out[i * 4 + 3] = step == 4 ? in[3] : 0xFF;
  }
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

std::wstring tip_of(const std::string& text) {
  std::wstring tip = to_wide(text);
  if (tip.size() > kTipChars) tip.resize(kTipChars);
  return tip;
}

class Win32TrayIcon final : public TrayIcon {
 public:
  explicit Win32TrayIcon(TrayIconRequest request)
      : icon_(icon_from(request.image)),
        tip_(tip_of(request.title)),
        menu_(std::move(request.menu)),
        taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")),
        show_request_(RegisterWindowMessageW(to_wide(BUILTIN_TRAY_SHOW_MESSAGE).c_str())) {
    if (icon_ == nullptr) throw std::runtime_error("无法生成托盘图标");
  }
  ~Win32TrayIcon() override {
    stop();
    DestroyIcon(icon_);
  }

  bool has_own_loop() const override { return true; }

  void run() override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring class_name = to_wide(BUILTIN_TRAY_WINDOW_CLASS);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32TrayIcon::window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = class_name.c_str();
    RegisterClassExW(&wc);  // already registered by an earlier icon: fine
    {
      std::lock_guard lock(mu_);
      if (stopped_) return;
      // A hidden top-level window, not a message-only one: only those hear that
      // Explorer restarted, and another copy finds it by its class.
      window_ = CreateWindowExW(WS_EX_TOOLWINDOW, class_name.c_str(), L"", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, instance, this);
      if (window_ == nullptr) return;
    }
    add_icon();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::lock_guard lock(mu_);
    window_ = nullptr;
  }

  void stop() override {
    std::lock_guard lock(mu_);
    stopped_ = true;
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  }

  void set_tooltip(const std::string& text) override {
    std::lock_guard lock(mu_);
    tip_ = tip_of(text);
    if (window_ != nullptr) PostMessageW(window_, kTooltipMessage, 0, 0);
  }

  void set_menu(std::vector<TrayMenuItem> menu) override {
    std::lock_guard lock(mu_);
    menu_ = std::move(menu);
  }

 private:
  NOTIFYICONDATAW icon_data(UINT flags) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kNotifyMessage;
    data.hIcon = icon_;
    std::lock_guard lock(mu_);
    wcsncpy(data.szTip, tip_.c_str(), kTipChars);
    return data;
  }

  void add_icon() {
    NOTIFYICONDATAW data = icon_data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    Shell_NotifyIconW(NIM_ADD, &data);
  }

  void run_item(std::size_t index) {
    std::function<void()> action;
    {
      std::lock_guard lock(mu_);
      if (stopped_ || index >= menu_.size()) return;
      action = menu_[index].action;
    }
    if (action) action();
  }

  void show_menu() {
    std::vector<std::wstring> titles;
    {
      std::lock_guard lock(mu_);
      for (const TrayMenuItem& item : menu_) titles.push_back(to_wide(item.title));
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      AppendMenuW(menu, MF_STRING, i + 1, titles[i].c_str());
    }
    POINT at{};
    GetCursorPos(&at);
    // Without this the menu stays open when the user clicks elsewhere.
    SetForegroundWindow(window_);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr));
    PostMessageW(window_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen > 0) run_item(chosen - 1);
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kNotifyMessage) {
      switch (LOWORD(lparam)) {
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          show_menu();
          break;
        case WM_LBUTTONDBLCLK:
          run_item(0);  // the menu's first item shows the window
          break;
        default:
          break;
      }
      return 0;
    }
    if (message == taskbar_created_) {
      add_icon();
      return 0;
    }
    if (message == show_request_) {
      run_item(0);
      return 0;
    }
    switch (message) {
      case kTooltipMessage: {
        NOTIFYICONDATAW data = icon_data(NIF_TIP);
        Shell_NotifyIconW(NIM_MODIFY, &data);
        return 0;
      }
      case WM_CLOSE: {
        NOTIFYICONDATAW data = icon_data(0);
        Shell_NotifyIconW(NIM_DELETE, &data);
        DestroyWindow(window_);
        return 0;
      }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window_, message, wparam, lparam);
    }
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ == nullptr) {
      return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->handle(message, wparam, lparam);
  }

  HICON icon_;
  std::mutex mu_;  // guards the members below, which other threads change
  std::wstring tip_;
  std::vector<TrayMenuItem> menu_;
  bool stopped_ = false;
  HWND window_ = nullptr;
  const UINT taskbar_created_;
  const UINT show_request_;
};

class Win32TrayToolkit final : public TrayToolkit {
 public:
  std::unique_ptr<TrayIcon> create_icon(TrayIconRequest request) override {
    return std::make_unique<Win32TrayIcon>(std::move(request));
  }
};

}  // namespace

std::unique_ptr<TrayToolkit> make_builtin_tray_toolkit() {
  return std::make_unique<Win32TrayToolkit>();
}

}  // namespace qa
