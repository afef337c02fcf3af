#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "backend/platform/command_args.h"
#include "core/wide_text.h"

namespace qa {

std::vector<std::string> host_command_args(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Without the wide line the code page's text is still better than none.
  if (wide == nullptr) return {argv + (argc > 0 ? 1 : 0), argv + argc};
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(from_wide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace qa
