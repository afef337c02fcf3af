#include "api/desktop_api/api_key_mask.h"

#include "core/text.h"

namespace qa {

std::string mask_api_key(std::string_view key) {
  if (key.empty()) return "";
  static constexpr std::size_t kShown = 4;
  static constexpr std::size_t kMinLengthToShow = 12;
  std::string masked(8, '*');
  const std::u32string cps = utf8_decode(key);
  if (cps.size() >= kMinLengthToShow) masked += utf8_encode(cps.substr(cps.size() - kShown));
  return masked;
}

}  // namespace qa
