#pragma once
// The main window as the desktop web API sees it: a web view that can be shown,
// hidden, restored and destroyed, that runs scripts in its page, offers a save-file
// dialog, exposes named functions to the page and raises a cancellable closing event.
// Any operation may throw; callers that must not fail catch.

#include <functional>
#include <string>
#include <vector>

#include "core/json.h"

namespace qa {

// What a call from the page gets back: its result, or what went wrong, for the
// calling script.
struct BridgeAnswer {
  bool ok = false;
  Json result;        // the operation's answer when ok
  std::string error;  // what went wrong otherwise
};

class Window {
 public:
  // A function the page can call: positional JSON arguments in, one answer out. A
  // failure is an answer too, never an exception.
  using PageFunction = std::function<BridgeAnswer(const Json& args)>;
  // Answers whether the close may proceed; false cancels it.
  using ClosingHandler = std::function<bool()>;

  virtual ~Window() = default;

  virtual void show() = 0;
  virtual void hide() = 0;
  // Brings the window back from the minimised state.
  virtual void restore() = 0;
  // Ends the window; the toolkit's loop returns afterwards.
  virtual void destroy() = 0;
  virtual void evaluate_js(const std::string& script) = 0;
  // The chosen paths; empty when the user cancelled.
  virtual std::vector<std::string> save_file_dialog(const std::string& suggested_name) = 0;

  // Registers fn under name, replacing an earlier registration of that name.
  virtual void expose(const std::string& name, PageFunction fn) = 0;
  virtual void on_closing(ClosingHandler handler) = 0;
};

}  // namespace qa
