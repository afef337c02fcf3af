#pragma once
// Sums of figures read from files or replies that may be damaged: at the 64-bit limits
// they stop instead of wrapping.

#include <limits>

namespace qa {

inline long long saturating_add(long long a, long long b) {
  long long sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

}  // namespace qa
