#pragma once
// Handing freed memory back to the system.

namespace qa {

// After a burst of large, short-lived allocations (a screen grab, a big log view): the
// allocator keeps freed pages for reuse by default, which for a program that idles
// between bursts only inflates its resident size.
void give_back_free_memory();

// Gives free memory back when the scope ends, however it ends.
struct GiveBackFreeMemory {
  GiveBackFreeMemory() = default;
  GiveBackFreeMemory(const GiveBackFreeMemory&) = delete;
  GiveBackFreeMemory& operator=(const GiveBackFreeMemory&) = delete;
  ~GiveBackFreeMemory() { give_back_free_memory(); }
};

}  // namespace qa
