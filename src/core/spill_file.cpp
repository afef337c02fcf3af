#include "core/spill_file.h"

#include <stdexcept>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#endif

namespace qa {
namespace {

std::FILE* open_anonymous() {
#if defined(_WIN32)
  std::error_code ec;
  const auto folder = std::filesystem::temp_directory_path(ec);
  if (ec) return nullptr;
  std::random_device seed;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const auto path = folder / ("qa_spill_" + std::to_string(seed()) + ".tmp");
    // A new file only, removed by the system when it is closed.
    const int fd = _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) continue;
    if (std::FILE* f = _fdopen(fd, "w+b")) return f;
    _close(fd);
  }
  return nullptr;
#else
  return std::tmpfile();
#endif
}

bool seek(std::FILE* f, std::uint64_t offset) {
#if defined(_WIN32)
  return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

SpillFile::SpillFile() : file_(open_anonymous()) {}

SpillFile::~SpillFile() {
  if (file_) std::fclose(file_);
}

SpillFile::Slice SpillFile::append(std::string_view bytes) {
  const Slice slice{size_, bytes.size()};
  if (!file_) {
    memory_.append(bytes);
  } else {
    if (!at_end_ && !seek(file_, size_)) throw std::runtime_error("临时文件定位失败");
    at_end_ = true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      throw std::runtime_error("临时文件写入失败");
  }
  size_ += bytes.size();
  return slice;
}

std::string SpillFile::read(Slice slice) {
  if (slice.offset + slice.size > size_) throw std::out_of_range("spill slice beyond the end");
  if (!file_) return memory_.substr(static_cast<std::size_t>(slice.offset), slice.size);
  std::string out(slice.size, '\0');
  at_end_ = false;
  // A switch from writing to reading needs a positioning call in between.
  if (std::fflush(file_) != 0 || !seek(file_, slice.offset) ||
      std::fread(out.data(), 1, out.size(), file_) != out.size())
    throw std::runtime_error("临时文件读取失败");
  return out;
}

}  // namespace qa
