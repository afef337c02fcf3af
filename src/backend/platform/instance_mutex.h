#pragma once
// Windows: the named mutex that marks a running copy, and the calls that bring that
// copy's window to the front.

#include <string>

namespace qa {

class InstanceMutexApi {
 public:
  virtual ~InstanceMutexApi() = default;
  // CreateMutexW asking for initial ownership; the handle stays open for the life of
  // the process. Answers GetLastError() as read right after the call.
  virtual unsigned long create_owned_mutex(const std::string& name) = 0;
  // Whether a copy of this user holds the mutex now (OpenMutexW); takes nothing.
  virtual bool mutex_exists(const std::string& name) = 0;
  // FindWindowW without a class name; nullptr when there is none.
  virtual void* find_window(const std::string& title) = 0;
  virtual void show_window(void* window, int command) = 0;
  virtual void set_foreground_window(void* window) = 0;
  // Asks the running copy's tray to show its main window (a new one when it has none);
  // false when no tray answers.
  virtual bool ask_tray_to_show() { return false; }
};

// Windows only; nullptr on other systems.
InstanceMutexApi* host_instance_mutex_api();

}  // namespace qa
