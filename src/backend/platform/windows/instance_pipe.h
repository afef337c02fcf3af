#pragma once
// Windows: the name of a data folder's named pipe, for checking who may open it; empty
// when the current user cannot be read.

#include <filesystem>
#include <string>

namespace qa {

std::wstring instance_pipe_name(const std::filesystem::path& data_dir);

}  // namespace qa
