#include "common/unique_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qa::tools {
namespace {

namespace fs = std::filesystem;

std::string random_letters() {
  static std::mutex mu;
  static std::mt19937_64 engine{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::lock_guard lock(mu);
  std::string out;
  for (int i = 0; i < 12; ++i) out += kAlphabet[pick(engine)];
  return out;
}

// False when the name is taken; throws on any other failure.
bool create_file_exclusively(const fs::path& path) {
#ifdef _WIN32
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return true;
  }
  const DWORD e = GetLastError();
  if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return false;
  throw std::system_error(static_cast<int>(e), std::system_category(), path.string());
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  throw std::system_error(errno, std::system_category(), path.string());
#endif
}

template <class Create>
fs::path make_unique(const fs::path& dir, std::string_view prefix, Create create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path path = dir / (std::string(prefix) + random_letters());
    if (create(path)) return path;
  }
  throw std::runtime_error("no free name in " + dir.string());
}

// False when the name is taken; throws on any other failure. The folder is the owner's
// alone, as mkdtemp makes it: tests keep tokens and settings in theirs.
bool create_folder_exclusively(const fs::path& path) {
#ifdef _WIN32
  return fs::create_directory(path);
#else
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  throw std::system_error(errno, std::system_category(), path.string());
#endif
}

}  // namespace

fs::path make_unique_folder(const fs::path& dir, std::string_view prefix) {
  return make_unique(dir, prefix, create_folder_exclusively);
}

fs::path make_unique_file(const fs::path& dir, std::string_view prefix) {
  return make_unique(dir, prefix, create_file_exclusively);
}

}  // namespace qa::tools
