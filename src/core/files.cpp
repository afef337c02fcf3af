#include "core/files.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/path_text.h"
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

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A file opened for reading, with what the open itself found out about it.
struct OpenedFile {
  std::unique_ptr<std::FILE, CloseFile> file;
  ReadFailure failure = ReadFailure::none;
  std::uintmax_t size = 0;
};

// Only a regular file is read, and the check is made on what was opened, so that
// nothing swapped in after a look at the name counts. The open itself never waits: a
// FIFO would block it until a writer comes, a device could block it for ever.
// Windows: sharing delete too, so that a reader never makes an atomic replace of the
// file (ours, another process's) fail.
OpenedFile open_for_reading(const fs::path& path) {
  OpenedFile out;
#ifdef _WIN32
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    out.failure = ReadFailure::unreadable;
    return out;
  }
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    CloseHandle(h);
    out.failure = ReadFailure::not_a_file;
    return out;
  }
  out.size = static_cast<std::uintmax_t>(size.QuadPart);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    out.failure = ReadFailure::unreadable;
    return out;
  }
  out.file.reset(_fdopen(fd, "rb"));
  if (!out.file) {
    _close(fd);
    out.failure = ReadFailure::unreadable;
  }
  return out;
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    out.failure = ReadFailure::unreadable;
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    out.failure = ReadFailure::not_a_file;
    return out;
  }
  out.size = static_cast<std::uintmax_t>(st.st_size);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.file.reset(::fdopen(fd, "rb"));
  if (!out.file) {
    ::close(fd);
    out.failure = ReadFailure::unreadable;
  }
  return out;
#endif
}

// Writes fail with a message for the user, the system's own words after it.
[[noreturn]] void write_failed(const fs::path& path, const std::string& detail) {
  throw std::runtime_error("无法保存文件 " + path_utf8(path) + "（" + detail + "）");
}

// The name write_file_atomic gives its temporary files: NAME.HEX.HEX.tmp.
bool is_our_temp_name(const std::string& name) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() <= kTail.size() || !name.ends_with(kTail)) return false;
  std::string_view rest(name.data(), name.size() - kTail.size());
  for (int part = 0; part < 2; ++part) {
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return false;
    for (char c : rest.substr(dot + 1))
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    rest = rest.substr(0, dot);
  }
  return true;
}

#ifdef _WIN32
// Windows 10 1607 and later: a rename with POSIX semantics replaces the file even while
// readers hold it open (they keep the old content). false where the system lacks it.
bool replace_posix_style(const fs::path& from, const fs::path& to) {
  HANDLE h =
      CreateFileW(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring target = fs::absolute(to).wstring();
  std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.data(), info->FileNameLength);
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  const bool ok =
      SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buf.size()));
  CloseHandle(h);
  return ok;
}
#endif

// Renames from over to. Older Windows (and Wine) refuse while someone holds `to` open (a
// virus scanner, an indexer, a reader); such holds are short, so it tries again for a
// little while.
void replace_file(const fs::path& from, const fs::path& to, std::error_code& ec) {
#ifdef _WIN32
  ec.clear();
  if (replace_posix_style(from, to)) return;
  constexpr int kAttempts = 10;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
    const DWORD error = GetLastError();
    ec = std::error_code(static_cast<int>(error), std::system_category());
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        attempt == kAttempts) {
      return;
    }
    ec.clear();
    Sleep(static_cast<DWORD>(attempt * 10));
  }
#else
  fs::rename(from, to, ec);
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
  OpenedFile opened = open_for_reading(path);
  if (opened.failure != ReadFailure::none) {
    r.failure = opened.failure;
    return r;
  }
  if (opened.size > max_bytes) {
    r.failure = ReadFailure::too_large;
    return r;
  }
  const std::unique_ptr<std::FILE, CloseFile> in = std::move(opened.file);
  std::string bytes;
  std::array<char, 64 * 1024> buf;
  for (;;) {
    const std::size_t got = std::fread(buf.data(), 1, buf.size(), in.get());
    // The file may grow between the size check and the read.
    if (got > max_bytes - bytes.size()) {
      r.failure = ReadFailure::too_large;
      return r;
    }
    bytes.append(buf.data(), got);
    if (got < buf.size()) break;
  }
  if (std::ferror(in.get())) {
    r.failure = ReadFailure::unreadable;
    return r;
  }
  r.bytes = std::move(bytes);
  return r;
}

std::optional<std::string> read_file(const fs::path& path) {
  return std::move(read_file_checked(path).bytes);
}

namespace {

void write_with_mode(const fs::path& path, std::string_view bytes, std::ios::openmode mode) {
  refuse_nul(path);
  std::ofstream out(path, std::ios::binary | mode);
  if (!out) write_failed(path, "cannot open for writing");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) write_failed(path, "cannot write");
}

}  // namespace

void write_file(const fs::path& path, std::string_view bytes) {
  write_with_mode(path, bytes, std::ios::trunc);
}

void append_file(const fs::path& path, std::string_view bytes) {
  write_with_mode(path, bytes, std::ios::app);
}

void write_file_atomic(const fs::path& path, std::string_view bytes) {
  refuse_nul(path);
  FileWriteLock lock(path);
  fs::path tmp = path;
  tmp += temp_suffix();
  std::FILE* f = create_new(tmp);
  if (f == nullptr)
    write_failed(path, "cannot open " + path_utf8(tmp) + " for writing: " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    const int reason = !written ? write_errno : errno;
    fs::remove(tmp, ec);
    write_failed(path, "cannot write " + path_utf8(tmp) + ": " + std::strerror(reason));
  }
  replace_file(tmp, path, ec);
  if (ec) {
    std::error_code ignore;
    fs::remove(tmp, ignore);
    write_failed(path, "cannot replace: " + ec.message());
  }
}

FileWriteLock::FileWriteLock(const fs::path& path) : slot_(lock_slot(path)) {
  write_locks()[slot_].lock();
}

FileWriteLock::~FileWriteLock() { write_locks()[slot_].unlock(); }

std::size_t remove_stale_temp_files(const fs::path& folder, fs::file_time_type older_than) {
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || !is_our_temp_name(path_utf8(it->path().filename())))
      continue;
    const auto written = it->last_write_time(entry_ec);
    if (entry_ec || written >= older_than) continue;
    if (fs::remove(it->path(), entry_ec)) ++removed;
  }
  return removed;
}

bool is_acceptable_path_text(std::string_view text) {
  return text.find('\0') == std::string_view::npos && utf8_valid(text);
}

}  // namespace qa
