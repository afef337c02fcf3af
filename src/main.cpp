#include <cstdio>

#include "version.h"

int main() {
  std::printf("%s %s\n", qa::APP_NAME, qa::APP_VERSION);
  return 0;
}
