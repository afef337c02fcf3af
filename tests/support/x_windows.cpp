#include "support/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "support/child_process.h"
#include "support/eventually.h"

namespace qa::test {

namespace {
Display* display_of(void* d) { return static_cast<Display*>(d); }

// Other tests open and close windows on the same display, so one listed by XQueryTree
// may be gone by the time we read it; Xlib's default handler would end the test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

namespace {

// Taken before the display is opened, so that a test's view of it starts in its turn.
int take_display_turn() {
  std::string name = "qa-x-windows";
  const char* display = std::getenv("DISPLAY");
  for (const char* c = display != nullptr ? display : ""; *c != '\0'; ++c) {
    name += (std::isalnum(static_cast<unsigned char>(*c)) != 0) ? *c : '_';
  }
  const std::string path = "/tmp/" + name + "-" + std::to_string(::getuid()) + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::flock(fd, LOCK_EX);
  return fd;
}

}  // namespace

XWindows::XWindows() : turn_(take_display_turn()), display_(XOpenDisplay(nullptr)) {
  XSetErrorHandler(ignore_x_error);
}

XWindows::~XWindows() {
  if (display_ != nullptr) XCloseDisplay(display_of(display_));
  if (turn_ >= 0) ::close(turn_);
}

unsigned long XWindows::find(const std::string& title) {
  Display* display = display_of(display_);
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) ==
      0) {
    return 0;
  }
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], name, 0, 1024, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      if (std::string(reinterpret_cast<char*>(data), items) == title) found = children[i];
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool XWindows::viewable(unsigned long window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_of(display_), window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

void XWindows::request_close(unsigned long window) {
  Display* display = display_of(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

unsigned long XWindows::find_class(const std::string& cls) {
  Display* d = display_of(display_);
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

void XWindows::mark_active(unsigned long window) {
  Display* d = display_of(display_);
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  const long id = static_cast<long>(window);
  XChangeProperty(d, DefaultRootWindow(d), active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&id), 1);
  XSync(d, False);
}

unsigned long XWindows::focused_xterm(const std::string& cls, const std::string& title) {
  start_child("/usr/bin/xterm", {"-class", cls, "-T", title, "-e", "sleep", "600"}, kNoPipe);
  unsigned long w = 0;
  if (!eventually([&] { return (w = find_class(cls)) != 0; })) return 0;
  mark_active(w);
  return w;
}

}  // namespace qa::test
