#pragma once
// Bytes parked outside memory while a long listing is read, so that what is held stays
// small: an anonymous temporary file that the system removes however the process ends
// (Windows: when it is closed). Where no such file can be made the bytes stay in memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qa {

class SpillFile {
 public:
  struct Slice {
    std::uint64_t offset = 0;
    std::size_t size = 0;
  };

  SpillFile();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Throws std::runtime_error when the file cannot take the bytes.
  Slice append(std::string_view bytes);
  // Throws std::runtime_error when the slice cannot be read back.
  std::string read(Slice slice);
  bool on_disk() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::string memory_;  // used only without a file
  std::uint64_t size_ = 0;
  bool at_end_ = true;  // the file position is at its end
};

}  // namespace qa
