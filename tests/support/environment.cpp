#include "support/environment.h"

#ifdef _WIN32
#include "core/wide_text.h"
#endif

#include <cstdlib>
#include <ctime>

namespace qa::test {

#ifdef _WIN32
std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  return from_wide(value);
}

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
#else
std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_env(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

void set_time_zone(const std::string& tz) {
  set_env("TZ", tz);
  tzset();
}
#endif

}  // namespace qa::test
