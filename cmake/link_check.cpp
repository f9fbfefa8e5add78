// Nothing to run: linked with one front-end's whole library and the machine library only, it
// proves that the front-end needs nothing above the machine.
int main() {
  return 0;
}
