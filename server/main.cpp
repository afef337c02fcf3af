// quindle_server COMMAND [ARGS] [--key value ...]: the cloud service; see cli.cpp.

#include "server/cli.h"

#ifdef _WIN32
// clang-format off
#include "core/wide_text.h"  // windows.h first: shellapi.h needs it
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The arguments as UTF-8 (argv holds them in the ANSI code page), and output as
  // written: a console's text mode would make every "\n" a "\r\n".
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int n = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 1; i < n; ++i) args.push_back(qa::from_wide(wide[i]));
    LocalFree(wide);
  }
  _setmode(_fileno(stdout), _O_BINARY);
  return qa::server::run_cli(args, stdout, stderr);
#else
  return qa::server::run_cli(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
#endif
}
