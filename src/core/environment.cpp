#include "core/environment.h"

#include <cstdlib>

#if defined(_WIN32)
#include "core/wide_text.h"
#endif

namespace qa {

std::optional<std::string> environment_text(const char* name) {
#if defined(_WIN32)
  const wchar_t* value = _wgetenv(to_wide(name).c_str());
  if (value == nullptr) return std::nullopt;
  return from_wide(value);
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

}  // namespace qa
