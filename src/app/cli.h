#pragma once
// The command line: which mode the program starts in, the help and version texts, and
// the account commands for machines without a window.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/runtime/paths.h"
#include "core/json.h"

namespace qa {

enum class CliMode { window, headless, browser, help, version, account, pause };

struct CliOptions {
  CliMode mode = CliMode::window;
  // Browser mode: the loopback port (nullopt: chosen by the system) and whether the
  // default browser is opened on the page.
  std::optional<std::uint16_t> port;
  bool open_browser = true;
  // Window mode: the app window of a browser even where the web-view module is there.
  bool app_window = false;
  // Account mode: everything after "account".
  std::vector<std::string> account_args;
  // Pause mode: 15m, 30m, 1h, tomorrow, indefinite or off.
  std::string pause_arg;
};

struct CliParse {
  std::optional<CliOptions> options;  // nullopt on a usage error
  std::string error;                  // why, for the line above the usage
};

// args: the arguments without the program name.
CliParse parse_command_line(const std::vector<std::string>& args);
inline constexpr int CLI_USAGE_EXIT = 2;

// For standard error with a usage error.
std::string usage_text();
// For standard output, exit 0: what the program does, its modes, the environment
// variables and where this run keeps its data.
std::string help_text(const Paths& paths);
// The version and the build settings that matter; the two addresses as this run
// resolves them.
std::string version_text(std::string_view cloud_api_base, std::string_view ark_endpoint);

// What needs no engine: a usage error (usage on err, CLI_USAGE_EXIT), help or version
// (on out, 0). nullopt for the modes that start the program.
std::optional<int> run_text_command(const CliParse& parsed, const Paths& paths, std::ostream& out,
                                    std::ostream& err);

// An operation of the desktop web API by name, with its arguments, through the running
// copy or in this process; throws std::runtime_error when it cannot be called.
using ApiCall = std::function<Json(const std::string& op, const Json& args)>;

// status | login PHONE | register PHONE NAME POSITION [DEPARTMENT] | bind DEVICE_NAME |
// logout, over the front end's own operations. Prints the API's messages; returns 0 on
// success, 1 when the operation failed, CLI_USAGE_EXIT for malformed arguments.
int run_account_command(const std::vector<std::string>& args, const ApiCall& call,
                        std::ostream& out);
// pause 15m|30m|1h|tomorrow|indefinite|off; prints the answer, 0 on success.
int run_pause_command(const std::string& arg, const ApiCall& call, std::ostream& out);

}  // namespace qa
