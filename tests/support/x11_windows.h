#pragma once
// Another program's window on the test's X server, as a window manager would see it:
// started with a class of the test's choosing and marked as the focused window.
#ifdef __linux__
#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/eventually.h"
// Last: Xlib defines macros (None, Bool...) that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qa::test {

// The top-level window whose class is cls, or 0.
inline Window find_by_class(Display* d, const std::string& cls) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && found == 0; ++i) {
    XClassHint hint{};
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_class != nullptr && cls == hint.res_class) found = children[i];
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager does when a window takes the focus.
inline void mark_active(Display* d, Window w) {
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  const long id = static_cast<long>(w);
  XChangeProperty(d, DefaultRootWindow(d), active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&id), 1);
  XSync(d, False);
}

inline bool have_xterm() { return std::filesystem::exists("/usr/bin/xterm"); }

// An xterm of class cls titled title on the X server in DISPLAY, focused; it ends with
// the thread that started it or with the server. Returns its window, 0 when it did not
// appear.
inline Window focused_xterm(Display* d, const std::string& cls, const std::string& title) {
  start_child("/usr/bin/xterm", {"-class", cls, "-T", title, "-e", "sleep", "600"}, kNoPipe);
  Window w = 0;
  if (!eventually([&] { return (w = find_by_class(d, cls)) != 0; })) return 0;
  mark_active(d, w);
  return w;
}

}  // namespace qa::test
#endif
