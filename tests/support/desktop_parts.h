#pragma once
// The real update manager and start at login that the desktop web API holds, on a temp
// folder: start at login writes its desktop entry under dir/config, the manager keeps
// its state and downloads under dir, and the launcher records what it was asked to
// start instead of starting it.

#include <filesystem>

#include "backend/platform/fake/fake_launcher.h"
#include "backend/platform/fake/fake_registry.h"
#include "backend/platform/startup_at_login.h"
#include "updater/update_manager.h"

namespace qa::test {

// packaged false: a source run, which refuses to be started at login.
inline StartupContext linux_startup_context(const std::filesystem::path& dir,
                                            bool packaged = true) {
  StartupContext ctx;
  ctx.platform = PlatformKind::other;
  ctx.system_name = "linux";
  ctx.executable = dir / "bin" / "quindle_assistant";
  ctx.executable_resolved = ctx.executable;
  ctx.program_dir = dir / "bin";
  ctx.home = dir / "home";
  ctx.packaged = packaged;
  ctx.xdg_config_home = dir / "config";
  return ctx;
}

inline std::filesystem::path autostart_entry(const std::filesystem::path& dir) {
  return dir / "config" / "autostart" / AUTOSTART_DESKTOP_FILENAME;
}

struct DesktopParts {
  explicit DesktopParts(const std::filesystem::path& dir)
      : startup(linux_startup_context(dir), registry),
        updates({dir / "update_state.json", dir / "updates"}, launcher, PlatformKind::windows) {}

  FakeLauncher launcher;
  FakeRegistry registry;
  PlatformStartup startup;
  UpdateManager updates;
};

}  // namespace qa::test
