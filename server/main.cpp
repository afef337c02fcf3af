// quindle_server COMMAND [ARGS] [--key value ...]: the cloud service; see cli.cpp.

#include "server/cli.h"

int main(int argc, char** argv) {
  return qa::server::run_cli(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
