#pragma once
// The operations that the window registers once more by name, in this order, after
// the toolkit's own discovery of the API: the names only, since each operation's
// arguments are declared where its group registers it with the dispatcher.

#include <array>
#include <string>
#include <string_view>

namespace qa {

// The bridge registers these explicitly, so they stay callable even where the
// toolkit's own discovery of the object's operations fails.
extern const std::array<std::string_view, 33> DESKTOP_API_METHODS;

// The operation names printed at start-up: the table without the three start-at-login
// and configuration status rows, joined with ", ".
std::string describe_desktop_api_methods();

}  // namespace qa
