#pragma once
// Start at login: a value under the current user's Run key on Windows, a per-user
// launch agent on macOS, an XDG autostart desktop entry on Linux and other desktops. The entry
// itself is the setting: it counts as on only when it launches exactly the program that is running.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/platform/platform_kind.h"
#include "backend/platform/registry.h"

namespace qa {

// What start at login fails with; the text goes to the user as it is.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value an installer may have left for all users; removed so the program does not
// start twice at login.
inline constexpr const char* HKLM_RUN_VALUE_NAME = "OrvessaAI日报助手";

// Everything the entries depend on, gathered once by start-up.
struct StartupContext {
  PlatformKind platform = HOST_PLATFORM;
  std::string system_name;  // for the "not supported" text, e.g. "linux"
  // The running executable as the process reports it, and with every link resolved.
  // The built executable is the whole program in a source run too, so both kinds of
  // run launch it directly.
  std::filesystem::path executable;
  std::filesystem::path executable_resolved;
  std::filesystem::path program_dir;  // working folder and log folder of the launch agent
  std::filesystem::path home;
  std::string run_key;         // under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
  std::string run_value_name;  // under HKEY_CURRENT_USER
  std::string launch_agent_label;
  std::string launch_agent_filename;
  // Linux: an installed program (a source run cannot be started at login), and
  // XDG_CONFIG_HOME when it is set (else home/.config).
  bool packaged = false;
  std::filesystem::path xdg_config_home;
};

inline constexpr const char* AUTOSTART_DESKTOP_FILENAME = "quindle_assistant.desktop";

class PlatformStartup {
 public:
  PlatformStartup(StartupContext context, Registry& registry)
      : ctx_(std::move(context)), registry_(registry) {}

  bool platform_startup_is_supported() const;
  // Never fails: any problem answers false.
  bool platform_startup_is_enabled() const;
  // Throws StartupError (unsupported platform, registry or file failures).
  void set_platform_startup(bool enabled) const;

  std::string get_windows_launch_command() const;
  bool windows_startup_is_enabled() const;
  void set_windows_startup(bool enabled) const;
  void cleanup_hklm_run_entry() const;

  std::vector<std::string> get_macos_launch_program_arguments() const;
  std::filesystem::path get_macos_launch_agent_path() const;
  bool macos_startup_is_enabled() const;
  void set_macos_startup(bool enabled) const;

  // The Exec value of the desktop entry: the program's path, quoted for the entry.
  std::string get_xdg_exec_value() const;
  std::filesystem::path get_xdg_autostart_path() const;
  bool xdg_startup_is_enabled() const;
  void set_xdg_startup(bool enabled) const;

 private:
  StartupContext ctx_;
  Registry& registry_;
};

}  // namespace qa
