#pragma once
// The operations that the bridge registers by name for the front end, with the names
// of their arguments, in the order in which they are registered.

#include <string>
#include <vector>

namespace qa {

struct ApiMethod {
  std::string name;
  std::vector<std::string> args;
};

// 33 rows. The bridge registers these explicitly, so they stay callable even where the
// toolkit's own discovery of the object's operations fails.
extern const std::vector<ApiMethod> DESKTOP_API_METHODS;

// The operation names printed at start-up: the table without the three start-at-login
// and configuration status rows, joined with ", ".
std::string describe_desktop_api_methods();

}  // namespace qa
