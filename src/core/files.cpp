#include "core/files.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/text.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

// Striped: two paths may share a lock, which costs a little waiting and nothing else.
constexpr std::size_t kWriteLocks = 64;
std::array<std::recursive_mutex, kWriteLocks>& write_locks() {
  static std::array<std::recursive_mutex, kWriteLocks> locks;
  return locks;
}

std::size_t lock_slot(const fs::path& path) {
  std::error_code ec;
  fs::path key = fs::absolute(path, ec);
  if (ec) key = path;
  return std::hash<std::string>{}(key.lexically_normal().string()) % kWriteLocks;
}

void refuse_nul(const fs::path& path) {
  if (path.native().find(fs::path::value_type{}) != fs::path::string_type::npos)
    throw std::runtime_error("path holds a NUL character: " + path.string());
}

// Unique per process and call; the random part keeps processes with a reused pid apart.
std::string temp_suffix() {
  static const unsigned long long process_tag = std::random_device{}();
  static std::atomic<unsigned long long> counter{0};
  char text[64];
  std::snprintf(text, sizeof text, ".%llx.%llx.tmp", process_tag, counter.fetch_add(1));
  return text;
}

// Opens a new file only: an existing one (a stranger's temporary) is never reused.
std::FILE* create_new(const fs::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wbx");
#else
  return std::fopen(path.c_str(), "wbx");
#endif
}

}  // namespace

FileRead read_file_checked(const fs::path& path, std::size_t max_bytes) {
  FileRead r;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (path.native().find(fs::path::value_type{}) != fs::path::string_type::npos ||
      !fs::exists(st)) {
    r.failure = ReadFailure::missing;
    return r;
  }
  if (!fs::is_regular_file(st)) {
    r.failure = ReadFailure::not_a_file;
    return r;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > max_bytes) {
    r.failure = ReadFailure::too_large;
    return r;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.failure = ReadFailure::unreadable;
    return r;
  }
  std::string bytes;
  std::array<char, 64 * 1024> buf;
  while (in.read(buf.data(), buf.size()) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    // The file may grow between the size check and the read.
    if (got > max_bytes - bytes.size()) {
      r.failure = ReadFailure::too_large;
      return r;
    }
    bytes.append(buf.data(), got);
  }
  if (in.bad()) {
    r.failure = ReadFailure::unreadable;
    return r;
  }
  r.bytes = std::move(bytes);
  return r;
}

std::optional<std::string> read_file(const fs::path& path) {
  return std::move(read_file_checked(path).bytes);
}

void write_file(const fs::path& path, std::string_view bytes) {
  refuse_nul(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot open " + path.string() + " for writing");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file_atomic(const fs::path& path, std::string_view bytes) {
  refuse_nul(path);
  FileWriteLock lock(path);
  fs::path tmp = path;
  tmp += temp_suffix();
  std::FILE* f = create_new(tmp);
  if (f == nullptr) throw std::runtime_error("cannot open " + tmp.string() + " for writing");
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignore;
    fs::remove(tmp, ignore);
    throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
  }
}

FileWriteLock::FileWriteLock(const fs::path& path) : slot_(lock_slot(path)) {
  write_locks()[slot_].lock();
}

FileWriteLock::~FileWriteLock() { write_locks()[slot_].unlock(); }

bool is_acceptable_path_text(std::string_view text) {
  return text.find('\0') == std::string_view::npos && utf8_valid(text);
}

}  // namespace qa
