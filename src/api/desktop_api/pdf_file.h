#pragma once
// Writing a report PDF that the page hands over as Base64 text.

#include <filesystem>
#include <string>
#include <string_view>

namespace qa {

// What follows the first "," when there is one (a data-URL head such as
// "data:application/pdf;base64,"), else the whole text.
std::string_view strip_data_url_head(std::string_view text);

// Decodes the Base64 text (characters outside the alphabet skipped) and creates or
// overwrites the file with the bytes. Throws std::runtime_error on wrong padding or a
// failed write.
void save_base64_file(std::string_view base64_text, const std::filesystem::path& path);

}  // namespace qa
