#include "backend/platform/startup_at_login.h"

#include <system_error>

#include "backend/platform/plist.h"
#include "core/files.h"
#include "core/path_text.h"
#include "core/text.h"

namespace qa {

namespace fs = std::filesystem;

bool PlatformStartup::platform_startup_is_supported() const { return true; }

bool PlatformStartup::platform_startup_is_enabled() const {
  switch (ctx_.platform) {
    case PlatformKind::windows:
      return windows_startup_is_enabled();
    case PlatformKind::macos:
      return macos_startup_is_enabled();
    case PlatformKind::other:
      return xdg_startup_is_enabled();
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
      return set_xdg_startup(enabled);
  }
  throw StartupError("当前平台不支持开机自动启动：" + ctx_.system_name);
}

namespace {

// A desktop entry's Exec argument in double quotes: `"`, `` ` ``, `$` and `\` take a
// backslash there, `%` is doubled (a field code otherwise); then the entry's own string
// escape doubles every backslash once more.
std::string desktop_exec_quote(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

constexpr std::size_t DESKTOP_ENTRY_MAX_BYTES = 64 * 1024;

}  // namespace

std::string PlatformStartup::get_xdg_exec_value() const {
  return desktop_exec_quote(path_utf8(ctx_.executable));
}

fs::path PlatformStartup::get_xdg_autostart_path() const {
  const fs::path config =
      ctx_.xdg_config_home.is_absolute() ? ctx_.xdg_config_home : ctx_.home / ".config";
  return config / "autostart" / AUTOSTART_DESKTOP_FILENAME;
}

bool PlatformStartup::xdg_startup_is_enabled() const {
  if (ctx_.platform != PlatformKind::other || !ctx_.packaged) return false;
  const FileRead read = read_file_checked(get_xdg_autostart_path(), DESKTOP_ENTRY_MAX_BYTES);
  if (!read.bytes) return false;
  // Only the [Desktop Entry] group counts; a desktop that hides the entry turns it off.
  bool in_entry = false, exec_matches = false, hidden = false;
  for (std::string line : split(*read.bytes, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    if (line.starts_with("Exec=")) exec_matches = line.substr(5) == get_xdg_exec_value();
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") hidden = true;
  }
  return exec_matches && !hidden;
}

void PlatformStartup::set_xdg_startup(bool enabled) const {
  if (ctx_.platform != PlatformKind::other) throw StartupError("仅支持 Linux 等桌面系统");
  const fs::path file = get_xdg_autostart_path();
  if (!enabled) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) throw StartupError("无法删除开机自启项 " + path_utf8(file) + "：" + ec.message());
    return;
  }
  if (!ctx_.packaged) {
    throw StartupError("源码运行无法设置开机自启：请安装程序后在安装的程序中开启");
  }
  const std::string exec = get_xdg_exec_value();
  const std::string entry =
      concat({"[Desktop Entry]\n", "Type=Application\n", "Name=OrvessaAI日报助手\n",
              "Comment=按设定间隔截图并记录工作\n", "Exec=", exec, "\n", "Terminal=false\n",
              "X-GNOME-Autostart-enabled=true\n"});
  try {
    fs::create_directories(file.parent_path());
    write_file_atomic(file, entry);
  } catch (const std::exception& e) {
    throw StartupError(std::string("无法写入开机自启项：") + e.what());
  }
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
