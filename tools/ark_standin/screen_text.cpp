#include "ark_standin/screen_text.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#ifndef _WIN32
#include "backend/platform/posix_process_runner.h"
#endif
#include "common/unique_path.h"
#include "core/files.h"
#include "core/text.h"

namespace qa::ark {
namespace {

constexpr auto kOcrLimit = std::chrono::seconds(60);
// The last chunk of every whole PNG: length 0, "IEND", its CRC.
constexpr std::string_view kPngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);

bool is_han(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFFEF);
}

// A file of our own for the image, removed however the read ends.
struct TempPng {
  std::filesystem::path path;
  explicit TempPng(const std::string& png) {
    try {
      path = tools::make_unique_file(std::filesystem::temp_directory_path(), "ark_standin_");
    } catch (const std::exception&) {
      return;
    }
    write_file(path, png);
  }
  ~TempPng() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
  }
};

}  // namespace

std::vector<std::string> clean_ocr_lines(const std::string& output) {
  std::vector<std::string> lines;
  for (const std::string& raw : split(output, '\n')) {
    const std::u32string cps = utf8_decode(trim(raw));
    std::u32string kept;
    for (std::size_t i = 0; i < cps.size(); ++i) {
      if (cps[i] == U' ' && !kept.empty() && is_han(kept.back()) && i + 1 < cps.size() &&
          is_han(cps[i + 1]))
        continue;
      kept.push_back(cps[i]);
    }
    if (kept.size() >= 2) lines.push_back(utf8_encode(kept));
  }
  return lines;
}

ScreenTextReader tesseract_reader(std::string program, std::shared_ptr<const Event> stopping) {
#ifndef _WIN32
  // Read by every child started from now on; set before the server's threads start.
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
#endif
  return [program = std::move(program), stopping = std::move(stopping)](
             const std::string& png) -> std::optional<std::vector<std::string>> {
    // A cut-off image cannot be read, and loading the engine costs half a second.
    if (program == "none" || !png.ends_with(kPngEnd)) return std::nullopt;
#ifdef _WIN32
    // No process runner there: every image is described by its size.
    return std::nullopt;
#else
    try {
      TempPng file(png);
      if (file.path.empty()) return std::nullopt;
      PosixProcessRunner runner(*stopping);
      const ProcessOutput run =
          runner.run(program, {file.path.string(), "stdout", "-l", "chi_sim+eng"}, kOcrLimit);
      if (!run.started || run.timed_out || run.exit_code != 0) return std::nullopt;
      std::vector<std::string> lines = clean_ocr_lines(run.out);
      if (lines.empty()) return std::nullopt;
      return lines;
    } catch (const std::exception&) {
      return std::nullopt;  // an unreadable image is described by its size instead
    }
#endif
  };
}

}  // namespace qa::ark
