#pragma once
// The comparison of secrets, header-only so that the window module, which links nothing
// of ours, has the same one.

#include <cstddef>
#include <string_view>

namespace qa {

// Whether a and b are equal, in a time that does not depend on where they differ.
inline bool constant_time_equal(std::string_view a, std::string_view b) {
  // The length is no secret (ours all have a fixed one); the bytes are.
  if (a.size() != b.size()) return false;
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace qa
