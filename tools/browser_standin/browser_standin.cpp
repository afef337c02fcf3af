// Stands in for Edge in the Windows installer's test: records each start's arguments
// in launches.txt beside itself (one line: its process id, then the arguments, tab
// separated, UTF-8), shows a window titled like the program's app window, and runs
// until that window is closed or the process is ended.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void record_launch() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string line = std::to_string(GetCurrentProcessId());
  for (int i = 1; i < argc; ++i) line += "\t" + utf8(argv[i]);
  line += "\r\n";
  std::wstring file(MAX_PATH, L'\0');
  file.resize(GetModuleFileNameW(nullptr, file.data(), MAX_PATH));
  file = file.substr(0, file.find_last_of(L'\\') + 1) + L"launches.txt";
  HANDLE out = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(out);
  }
  LocalFree(argv);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  record_launch();
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"BrowserStandin";
  RegisterClassW(&wc);
  // The title the program's page gives Edge's app window.
  CreateWindowW(wc.lpszClassName, L"OrvessaAI\u65e5\u62a5\u52a9\u624b",
                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 480, 320, nullptr, nullptr,
                wc.hInstance, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
