#include "api/desktop_api/pdf_file.h"

#include <stdexcept>

#include "core/crypto.h"
#include "core/files.h"

namespace qa {

std::string_view strip_data_url_head(std::string_view text) {
  const auto comma = text.find(',');
  return comma == std::string_view::npos ? text : text.substr(comma + 1);
}

void save_base64_file(std::string_view base64_text, const std::filesystem::path& path) {
  const auto bytes = base64_decode_lenient(strip_data_url_head(base64_text));
  if (!bytes) throw std::runtime_error("Base64 数据无效（填充不正确）");
  write_file(path, *bytes);
}

}  // namespace qa
