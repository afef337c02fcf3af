#include "core/rolling_log.h"

#include <system_error>

namespace qa {

namespace fs = std::filesystem;

RollingLogFile::RollingLogFile(fs::path file, std::uintmax_t max_bytes)
    : file_(std::move(file)), max_bytes_(max_bytes) {}

void RollingLogFile::open_locked() {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  const std::uintmax_t existing = fs::file_size(file_, ec);
  size_ = ec ? 0 : existing;
  out_.open(file_, std::ios::binary | std::ios::app);
}

void RollingLogFile::write_locked(const char* data, std::size_t count) {
  if (!out_.is_open()) open_locked();
  if (size_ > 0 && size_ + count > max_bytes_) {
    out_.close();
    fs::path older = file_;
    older += ".1";
    std::error_code ec;
    fs::rename(file_, older, ec);
    if (ec) fs::remove(file_, ec);
    out_.open(file_, std::ios::binary | std::ios::trunc);
    size_ = 0;
  }
  out_.write(data, static_cast<std::streamsize>(count));
  out_.flush();
  size_ += count;
}

RollingLogFile::int_type RollingLogFile::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  std::lock_guard lock(mu_);
  write_locked(&c, 1);
  return ch;
}

std::streamsize RollingLogFile::xsputn(const char* data, std::streamsize count) {
  if (count <= 0) return 0;
  std::lock_guard lock(mu_);
  write_locked(data, static_cast<std::size_t>(count));
  return count;
}

}  // namespace qa
