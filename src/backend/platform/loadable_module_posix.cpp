// The module loader on POSIX systems.
#if !defined(_WIN32)
#include <dlfcn.h>

#include "backend/platform/loadable_module.h"

namespace qa {

namespace {
std::string last_dl_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dynamic loader error";
}
}  // namespace

void* open_module_file(const std::filesystem::path& file, std::string& error) {
  // Local binding: the module's toolkit symbols stay its own; it reaches the program
  // only through the interfaces it is handed.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = last_dl_error();
  return handle;
}

void* find_module_symbol(void* handle, const char* name, std::string& error) {
  dlerror();
  void* address = dlsym(handle, name);
  if (address == nullptr) error = last_dl_error();
  return address;
}

std::string module_file_name(const std::string& name) {
#if defined(__APPLE__)
  return name + ".dylib";
#else
  return name + ".so";
#endif
}

}  // namespace qa
#endif
