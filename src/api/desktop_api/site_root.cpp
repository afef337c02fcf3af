#include "api/desktop_api/site_root.h"

namespace qa {

std::string site_root(std::string_view url) {
  const auto scheme_end = url.find("://");
  const auto host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const auto path_start = url.find_first_of("/?#", host_start);
  return std::string(url.substr(0, path_start)) + "/";
}

}  // namespace qa
