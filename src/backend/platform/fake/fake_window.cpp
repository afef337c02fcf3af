#include "backend/platform/fake/fake_window.h"

#include <algorithm>
#include <stdexcept>

namespace qa {

void FakeWindow::record(std::string call) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
  if (failing_) throw std::runtime_error("window failure");
}

void FakeWindow::show() {
  record("show");
  std::lock_guard lock(mu_);
  visible_ = true;
}

void FakeWindow::hide() {
  record("hide");
  std::lock_guard lock(mu_);
  visible_ = false;
}

void FakeWindow::restore() { record("restore"); }

void FakeWindow::destroy() {
  record("destroy");
  std::lock_guard lock(mu_);
  destroyed_ = true;
  visible_ = false;
}

void FakeWindow::evaluate_js(const std::string& script) { record("eval:" + script); }

std::vector<std::string> FakeWindow::save_file_dialog(const std::string& suggested_name) {
  record("dialog:" + suggested_name);
  std::lock_guard lock(mu_);
  return dialog_answer_;
}

void FakeWindow::expose(const std::string& name, PageFunction fn) {
  std::lock_guard lock(mu_);
  if (!exposed_.contains(name)) exposed_order_.push_back(name);
  exposed_[name] = std::move(fn);
}

void FakeWindow::on_closing(ClosingHandler handler) {
  std::lock_guard lock(mu_);
  closing_ = std::move(handler);
}

std::vector<std::string> FakeWindow::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

bool FakeWindow::visible() const {
  std::lock_guard lock(mu_);
  return visible_;
}

bool FakeWindow::destroyed() const {
  std::lock_guard lock(mu_);
  return destroyed_;
}

void FakeWindow::set_failing(bool failing) {
  std::lock_guard lock(mu_);
  failing_ = failing;
}

void FakeWindow::set_dialog_answer(std::vector<std::string> paths) {
  std::lock_guard lock(mu_);
  dialog_answer_ = std::move(paths);
}

bool FakeWindow::request_close() {
  ClosingHandler handler;
  {
    std::lock_guard lock(mu_);
    handler = closing_;
  }
  const bool close = !handler || handler();
  if (close) {
    std::lock_guard lock(mu_);
    destroyed_ = true;
    visible_ = false;
  }
  return close;
}

std::vector<std::string> FakeWindow::exposed_names() const {
  std::lock_guard lock(mu_);
  return exposed_order_;
}

BridgeAnswer FakeWindow::call(const std::string& name, const Json& args) const {
  PageFunction fn;
  {
    std::lock_guard lock(mu_);
    fn = exposed_.at(name);
  }
  return fn(args);
}

}  // namespace qa
