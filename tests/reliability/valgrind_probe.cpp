// A program with one planted fault of the kind the memory check must catch, so that a test can
// show that valgrind, run as the whole-session check runs it, fails on such a fault and passes a
// clean run. Built without optimisation, so that the faults stay in.
#include <cstdio>
#include <cstring>

namespace {

int* volatile kept = nullptr;

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "clean") == 0) {
    kept = new int[16]();
    delete[] kept;
    return 0;
  }
  if (std::strcmp(mode, "leak") == 0) {
    kept = new int[16]();
    kept = nullptr;  // the only pointer to the block is gone: definitely lost
    return 0;
  }
  if (std::strcmp(mode, "overrun") == 0) {
    int* block = new int[4]();
    int* volatile past = block + 4;
    const int value = *past;  // one element past the end of the block
    delete[] block;
    return value == 12345 ? 3 : 0;
  }
  if (std::strcmp(mode, "uninitialised") == 0) {
    int* block = new int[4];
    int* volatile first = block;
    const bool odd = (*first & 1) != 0;  // a jump on a value nobody wrote
    delete[] block;
    if (odd) std::puts("odd");
    return 0;
  }
  std::fprintf(stderr, "usage: valgrind_probe clean|leak|overrun|uninitialised\n");
  return 2;
}
