#pragma once
// Top-level windows of the test's X server (DISPLAY when made) as a window manager
// would see them. The program's windows all bear one title, so tests that look for
// them take turns: one XWindows per display at a time, across the test processes.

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
  // The top-level window whose WM_CLASS class name is cls; 0 when there is none.
  unsigned long find_class(const std::string& cls);
  // What a window manager does when a window takes the focus (0: none has it).
  void mark_active(unsigned long window);
  // An xterm of class cls titled title, focused; it ends with the thread that started it
  // or with the X server. Its window, or 0 when it did not appear.
  unsigned long focused_xterm(const std::string& cls, const std::string& title);

 private:
  int turn_ = -1;  // the display's lock file, held while this lives
  void* display_;
};

}  // namespace qa::test
