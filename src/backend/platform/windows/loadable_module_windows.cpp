// The module loader on Windows.
#include <windows.h>

#include "backend/platform/loadable_module.h"
#include "core/wide_text.h"

namespace qa {

namespace {
std::string last_error_text() {
  wchar_t* text = nullptr;
  const DWORD code = GetLastError();
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = text != nullptr ? from_wide(text) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}
}  // namespace

void* open_module_file(const std::filesystem::path& file, std::string& error) {
  HMODULE handle = LoadLibraryW(file.wstring().c_str());
  if (handle == nullptr) error = last_error_text();
  return handle;
}

void* find_module_symbol(void* handle, const char* name, std::string& error) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
  if (address == nullptr) error = last_error_text();
  return reinterpret_cast<void*>(address);
}

std::string module_file_name(const std::string& name) { return name + ".dll"; }

}  // namespace qa
