// libFuzzer: the option parser and the key-script reader, on a command line built from the bytes.
#include "tests/support/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzOptions(data, size);
  return 0;
}
