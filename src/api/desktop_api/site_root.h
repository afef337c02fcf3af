#pragma once

#include <string>
#include <string_view>

namespace qa {

// The root of the host that serves url: "https://host[:port]/" of
// "https://host[:port]/api/..."; url with "/" added when it has no path.
std::string site_root(std::string_view url);

}  // namespace qa
