#include "core/error_kind.h"

#include <string_view>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace qa {

std::string error_kind_name(const std::exception& e) {
  std::string name = typeid(e).name();
#if defined(__GNUG__)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  if (status == 0 && demangled) name = demangled.get();
#endif
  // MSVC names the type with its class key.
  for (std::string_view key : {"class ", "struct "}) {
    if (name.starts_with(key)) name.erase(0, key.size());
  }
  if (name.starts_with("qa::")) name.erase(0, 4);
  return name;
}

}  // namespace qa
