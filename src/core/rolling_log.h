#pragma once
// A log file of bounded size, as a stream buffer: what a program without a console
// would have printed. Once the file would grow past its limit it becomes file.1
// (replacing an older one) and a new file starts, so the two hold at most twice the
// limit. Writers on several threads are serialised.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <streambuf>

namespace qa {

class RollingLogFile final : public std::streambuf {
 public:
  RollingLogFile(std::filesystem::path file, std::uintmax_t max_bytes);

  const std::filesystem::path& file() const { return file_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;

 private:
  void write_locked(const char* data, std::size_t count);
  void open_locked();

  const std::filesystem::path file_;
  const std::uintmax_t max_bytes_;
  std::mutex mu_;  // guards the members below
  std::ofstream out_;
  std::uintmax_t size_ = 0;
};

}  // namespace qa
