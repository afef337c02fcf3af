#pragma once
// The program's arguments, after its own name, as UTF-8. Windows hands main its
// arguments in the ANSI code page, which loses every character outside it (a Chinese
// name given to `account register`, for one).

#include <string>
#include <vector>

namespace qa {

std::vector<std::string> host_command_args(int argc, char** argv);

}  // namespace qa
