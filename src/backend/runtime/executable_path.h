#pragma once
// Where this process runs from, as the operating system reports it.

#include <filesystem>

namespace qa {

// The running executable with symbolic links resolved; empty when unknown.
std::filesystem::path current_executable_path();
// The user's home folder (HOME, or the platform's own record of it); empty when unknown.
std::filesystem::path home_folder();

}  // namespace qa
