#pragma once
// Top-level windows of the test's X server as a window manager would see them.

#include <string>

namespace qa::test {

class XWindows {
 public:
  XWindows();
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The top-level window whose _NET_WM_NAME is title; 0 when there is none.
  unsigned long find(const std::string& title);
  bool viewable(unsigned long window);
  // What a window manager sends when the user clicks the close button.
  void request_close(unsigned long window);

 private:
  void* display_;
};

}  // namespace qa::test
