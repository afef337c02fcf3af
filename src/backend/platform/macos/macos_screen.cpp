// CoreGraphics and CoreFoundation, opened from the system frameworks on first use and
// kept open for the life of the process. Compiled on macOS only.
#include <dlfcn.h>

#include <stdexcept>

#include "backend/platform/posix_process_runner.h"
#include "backend/platform/screen.h"

namespace qa {

void* get_core_graphics() {
  static void* handle =
      dlopen("/System/Library/Frameworks/CoreGraphics.framework/CoreGraphics", RTLD_LAZY);
  return handle;
}

void* get_core_foundation() {
  static void* handle =
      dlopen("/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation", RTLD_LAZY);
  return handle;
}

namespace {

template <typename Fn>
Fn entry(void* library, const char* name) {
  if (!library) throw std::runtime_error(std::string("system library missing for ") + name);
  void* symbol = dlsym(library, name);
  if (!symbol) throw std::runtime_error(std::string("missing entry point ") + name);
  return reinterpret_cast<Fn>(symbol);
}

class MacosScreen : public MacosScreenApi {
 public:
  void* cg_event_create() override {
    return entry<void* (*)(void*)>(get_core_graphics(), "CGEventCreate")(nullptr);
  }
  CGPointValue cg_event_get_location(void* event) override {
    return entry<CGPointValue (*)(void*)>(get_core_graphics(), "CGEventGetLocation")(event);
  }
  void cf_release(void* ref) override {
    entry<void (*)(const void*)>(get_core_foundation(), "CFRelease")(ref);
  }
  std::int32_t cg_get_active_display_list(std::uint32_t capacity, std::uint32_t* ids,
                                          std::uint32_t* count) override {
    return entry<std::int32_t (*)(std::uint32_t, std::uint32_t*, std::uint32_t*)>(
        get_core_graphics(), "CGGetActiveDisplayList")(capacity, ids, count);
  }
  std::uint32_t cg_main_display_id() override {
    return entry<std::uint32_t (*)()>(get_core_graphics(), "CGMainDisplayID")();
  }
  CGRectValue cg_display_bounds(std::uint32_t display) override {
    return entry<CGRectValue (*)(std::uint32_t)>(get_core_graphics(), "CGDisplayBounds")(display);
  }
};

}  // namespace

ScreenBackend host_screen_backend() {
  ScreenBackend backend;
  backend.system = ScreenSystem::macos;
  backend.macos = std::make_shared<MacosScreen>();
  backend.processes = std::make_shared<PosixProcessRunner>();
  return backend;
}

}  // namespace qa
