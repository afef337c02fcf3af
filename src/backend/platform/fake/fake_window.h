#pragma once
// A window for tests: records what was asked of it, answers the dialog with what the
// test set, can be told to fail, and lets the test raise the closing event and call
// exposed functions as the page would.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/platform/window.h"

namespace qa {

class FakeWindow final : public Window {
 public:
  void show() override;
  void hide() override;
  void restore() override;
  void destroy() override;
  void evaluate_js(const std::string& script) override;
  std::vector<std::string> save_file_dialog(const std::string& suggested_name) override;
  void expose(const std::string& name, PageFunction fn) override;
  void on_closing(ClosingHandler handler) override;

  // Every call in order: "show", "hide", "restore", "destroy", "eval:<script>",
  // "dialog:<name>".
  std::vector<std::string> calls() const;
  bool visible() const;
  bool destroyed() const;
  // Every operation throws std::runtime_error while set.
  void set_failing(bool failing);
  void set_dialog_answer(std::vector<std::string> paths);

  // What the toolkit does when the user closes the window: true when it closed.
  bool request_close();
  std::vector<std::string> exposed_names() const;
  // Calls an exposed function; throws std::out_of_range for an unknown name.
  BridgeAnswer call(const std::string& name, const Json& args) const;

 private:
  void record(std::string call);

  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  bool visible_ = true;
  bool destroyed_ = false;
  bool failing_ = false;
  std::vector<std::string> dialog_answer_;
  std::vector<std::string> exposed_order_;
  std::map<std::string, PageFunction> exposed_;
  ClosingHandler closing_;
};

}  // namespace qa
