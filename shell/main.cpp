// telskar: picks the emulated adapter and the front-end, then runs the program on them.
#include <cstdio>

#include "shell/program.h"

int main() {
  std::fputs("telskar: no front-end is available yet\n", stderr);
  return 1;
}
