#pragma once
// macOS: the shared application object as start-up's Dock behaviour needs it.

#include <functional>
#include <optional>
#include <string>

namespace qa {

class MacApplication {
 public:
  virtual ~MacApplication() = default;
  // The class name of the application's delegate; nullopt while the window toolkit has
  // not installed one yet.
  virtual std::optional<std::string> delegate_class_name() = 0;
  // Replaces, for the delegate's class, the handling of
  // applicationShouldHandleReopen:hasVisibleWindows: (answers on_reopen's value) and
  // applicationShouldTerminate: (answers on_terminate's NSApplicationTerminateReply).
  // Throws std::runtime_error with the reason.
  virtual void replace_delegate_handlers(std::function<bool()> on_reopen,
                                         std::function<long()> on_terminate) = 0;
  // activateIgnoringOtherApps: with YES.
  virtual void activate_ignoring_other_apps() = 0;
};

// macOS: the application, or nullptr with the loader's reason in *error when the AppKit
// bridge cannot be loaded. nullptr on other systems.
MacApplication* host_mac_application(std::string* error);

}  // namespace qa
