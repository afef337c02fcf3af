#include "support/environment.h"

#ifdef _WIN32
#include "core/wide_text.h"
#endif

#include <cstdlib>
#include <ctime>

#include "core/environment.h"

namespace qa::test {

std::optional<std::string> get_env(const std::string& name) {
  return environment_text(name.c_str());
}

#ifdef _WIN32
void set_env(const std::string& name, const std::string& value) {
  if (value.empty()) return unset_env(name);  // Windows has no empty variables
  const std::wstring wide_name = to_wide(name);
  const std::wstring wide_value = to_wide(value);
  _wputenv_s(wide_name.c_str(), wide_value.c_str());
  SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
}

void unset_env(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  _wputenv_s(wide_name.c_str(), L"");
  SetEnvironmentVariableW(wide_name.c_str(), nullptr);
}

void set_time_zone(const std::string& tz) {
  set_env("TZ", tz);
  _tzset();
}

bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
void set_env(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

void set_time_zone(const std::string& tz) {
  set_env("TZ", tz);
  tzset();
}

bool running_under_wine() { return false; }
#endif

}  // namespace qa::test
