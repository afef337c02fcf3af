#pragma once
// The desktop window toolkit as a loadable module sees the program. The module (GTK +
// WebKitGTK on Linux) implements WindowToolkit and the Window it creates; the program
// hands it everything else as plain values and functions, so the module needs none of
// the program's libraries and the program none of the toolkit's.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/platform/window.h"

namespace qa {

// Bumped whenever these interfaces change, so a stale module is refused instead of
// crashing.
inline constexpr int WINDOW_MODULE_ABI = 2;
inline constexpr const char* WINDOW_MODULE_NAME = "quindle_window_gtk";
inline constexpr const char* WINDOW_MODULE_FACTORY = "quindle_window_toolkit_create";

// One file of the front end, as the window's page server answers it.
struct SitePage {
  int status = 200;
  std::string mime_type;
  std::string body;
};

struct MainWindowOptions {
  std::string title;
  // The address the view opens: the front end's own scheme (below) or a development
  // server.
  std::string url;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  // scheme://host[:port] of the pages that get the bridge; every other page gets none.
  std::string bridge_origin;
  // The per-run secret that the bridge script sends with every call.
  std::string bridge_token;
  // The bridge script for the names exposed so far; injected into the front end's top
  // frame before any of its own scripts.
  std::function<std::string(const std::vector<std::string>& names)> bridge_script;
  // Answers a request of the front end's own scheme for path ("/index.html").
  std::function<SitePage(const std::string& path)> serve;
  // Runs a page call away from the toolkit's thread, which must never wait on one.
  std::function<void(std::function<void()>)> run_call;
  // A link that leaves the front end goes to the default browser.
  std::function<void(const std::string& url)> open_external;
};

class WindowToolkit {
 public:
  // The scheme under which the module serves the front end's files: <scheme>://app/...
  static constexpr const char* APP_SCHEME = "quindle";

  virtual ~WindowToolkit() = default;
  // On the main thread, once. The page starts loading when run() starts.
  virtual std::unique_ptr<Window> create_window(MainWindowOptions options) = 0;
  // The toolkit's loop on the main thread; returns when the window was destroyed or
  // quit() was called.
  virtual void run() = 0;
  // Ends run(); from any thread, also before run() started.
  virtual void quit() = 0;
  // Runs fn on the toolkit's thread and waits for it (at once when called there).
  // Gives up, without running fn, once the loop has ended.
  virtual void invoke(std::function<void()> fn) = 0;
};

// scheme://host[:port] of an absolute address, scheme and host lower-cased; empty when
// the address has none. Pages of this origin are the front end's own.
inline std::string url_origin(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  std::string origin(url.substr(0, url.find_first_of("/?#", scheme_end + 3)));
  for (char& c : origin) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return origin;
}

// The answer text the bridge script reads, on both transports:
// {"ok":true,"result":...} or {"ok":false,"error":"..."}.
inline std::string bridge_answer_text(bool ok, const Json& result, const std::string& error) {
  Json answer = Json::object();
  answer["ok"] = ok;
  if (ok) {
    answer["result"] = result;
  } else {
    answer["error"] = error;
  }
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline std::string bridge_answer_text(const BridgeAnswer& answer) {
  return bridge_answer_text(answer.ok, answer.result, answer.error);
}

// The module's one export: a toolkit, or nullptr with the reason in *error (no display,
// a different ABI).
using WindowToolkitFactory = WindowToolkit*(int abi, std::string* error);

}  // namespace qa
