#include "backend/platform/command_args.h"

namespace qa {

#if !defined(_WIN32)
// Elsewhere the arguments arrive as they were given, UTF-8 on every system we run on.
std::vector<std::string> host_command_args(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}
#endif

}  // namespace qa
