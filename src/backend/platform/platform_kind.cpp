#include "backend/platform/platform_kind.h"

#if !defined(_WIN32)
#include <sys/utsname.h>

#include <cctype>
#endif

namespace qa {

std::string host_system_name() {
#if defined(_WIN32)
  return "win32";
#elif defined(__APPLE__)
  return "darwin";
#else
  utsname info{};
  if (uname(&info) != 0) return "unknown";
  std::string name = info.sysname;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
#endif
}

}  // namespace qa
