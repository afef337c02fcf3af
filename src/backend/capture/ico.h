#pragma once
// Windows icon files (.ico): a directory of images of several sizes, each stored as PNG
// or as a bottom-up bitmap followed by a 1-bit transparency (AND) mask.

#include <filesystem>
#include <string_view>

#include "backend/platform/raw_image.h"

namespace qa {

// The one image the tray wants from an icon file: 32 × 32 if the file has it, else
// 16 × 16, else the first listed, as RGBA. Throws std::runtime_error when the file is
// missing, damaged or of a kind not supported.
RawImage decode_ico(std::string_view bytes);
RawImage load_ico(const std::filesystem::path& path);

}  // namespace qa
