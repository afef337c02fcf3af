#include "backend/platform/mac_application.h"

namespace qa {

// The Objective-C binding of the delegate patch is not written yet: start-up reports
// the missing bridge and the window keeps the toolkit's own Dock behaviour.
MacApplication* host_mac_application(std::string* error) {
  if (error != nullptr) *error = "AppKit 桥接尚未接入";
  return nullptr;
}

}  // namespace qa
