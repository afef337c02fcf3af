#include "backend/platform/startup_at_login.h"

#include <system_error>

#include "backend/platform/plist.h"
#include "core/files.h"
#include "core/path_text.h"

namespace qa {

namespace fs = std::filesystem;

bool PlatformStartup::platform_startup_is_supported() const {
  return ctx_.platform == PlatformKind::windows || ctx_.platform == PlatformKind::macos;
}

bool PlatformStartup::platform_startup_is_enabled() const {
  switch (ctx_.platform) {
    case PlatformKind::windows:
      return windows_startup_is_enabled();
    case PlatformKind::macos:
      return macos_startup_is_enabled();
    case PlatformKind::other:
      break;
  }
  return false;
}

void PlatformStartup::set_platform_startup(bool enabled) const {
  switch (ctx_.platform) {
    case PlatformKind::windows:
      return set_windows_startup(enabled);
    case PlatformKind::macos:
      return set_macos_startup(enabled);
    case PlatformKind::other:
      break;
  }
  throw StartupError("当前平台不支持开机自动启动：" + ctx_.system_name);
}

std::string PlatformStartup::get_windows_launch_command() const {
  std::string command = path_utf8(ctx_.executable);
  command.insert(command.begin(), '"');
  command.push_back('"');
  return command;
}

bool PlatformStartup::windows_startup_is_enabled() const {
  if (ctx_.platform != PlatformKind::windows) return false;
  try {
    const std::string command = get_windows_launch_command();
    auto key = registry_.open_key(RegistryRoot::current_user, ctx_.run_key, RegistryAccess::read);
    return key->query_string(ctx_.run_value_name) == command;
  } catch (const std::exception&) {
    return false;
  }
}

void PlatformStartup::set_windows_startup(bool enabled) const {
  if (ctx_.platform != PlatformKind::windows) throw StartupError("仅支持 Windows");
  cleanup_hklm_run_entry();
  const std::string command = get_windows_launch_command();
  try {
    auto key =
        registry_.open_key(RegistryRoot::current_user, ctx_.run_key, RegistryAccess::set_value);
    if (enabled) {
      key->set_string(ctx_.run_value_name, command);
      return;
    }
    try {
      key->delete_value(ctx_.run_value_name);
    } catch (const RegistryError& e) {
      if (!e.not_found()) throw;
    }
  } catch (const RegistryError& e) {
    throw StartupError(e.what());
  }
}

void PlatformStartup::cleanup_hklm_run_entry() const {
  if (ctx_.platform != PlatformKind::windows) return;
  try {
    registry_.open_key(RegistryRoot::local_machine, ctx_.run_key, RegistryAccess::set_value)
        ->delete_value(HKLM_RUN_VALUE_NAME);
  } catch (const std::exception&) {
    // A standard user may not write there, and the value is usually absent.
  }
}

std::vector<std::string> PlatformStartup::get_macos_launch_program_arguments() const {
  return {path_utf8(ctx_.executable_resolved)};
}

fs::path PlatformStartup::get_macos_launch_agent_path() const {
  return ctx_.home / "Library" / "LaunchAgents" / ctx_.launch_agent_filename;
}

bool PlatformStartup::macos_startup_is_enabled() const {
  if (ctx_.platform != PlatformKind::macos) return false;
  try {
    const fs::path path = get_macos_launch_agent_path();
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    auto bytes = read_file(path);
    if (!bytes) return false;
    auto plist = parse_plist(*bytes);
    if (!plist || !plist->is_object()) return false;
    const Json* label = find_member(*plist, "Label");
    const Json* args = find_member(*plist, "ProgramArguments");
    return label && *label == Json(ctx_.launch_agent_label) && args &&
           *args == Json(get_macos_launch_program_arguments());
  } catch (const std::exception&) {
    return false;
  }
}

void PlatformStartup::set_macos_startup(bool enabled) const {
  if (ctx_.platform != PlatformKind::macos) throw StartupError("仅支持 macOS");
  const fs::path path = get_macos_launch_agent_path();
  std::error_code ec;
  if (!enabled) {
    fs::remove(path, ec);
    if (ec) throw StartupError("无法删除启动项 " + path_utf8(path) + ": " + ec.message());
    return;
  }
  Json plist = Json::object();
  plist["Label"] = ctx_.launch_agent_label;
  plist["ProgramArguments"] = get_macos_launch_program_arguments();
  plist["RunAtLoad"] = true;
  plist["WorkingDirectory"] = path_utf8(ctx_.program_dir);
  plist["StandardOutPath"] = path_utf8(ctx_.program_dir / "wex_moor_activity_launchd.out.log");
  plist["StandardErrorPath"] = path_utf8(ctx_.program_dir / "wex_moor_activity_launchd.err.log");
  try {
    const std::string xml = write_plist_xml(plist);
    fs::create_directories(path.parent_path());
    write_file_atomic(path, xml);
  } catch (const std::exception& e) {
    throw StartupError(e.what());
  }
}

}  // namespace qa
