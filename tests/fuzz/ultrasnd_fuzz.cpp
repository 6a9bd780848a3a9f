// libFuzzer: parseUltrasnd on arbitrary environment strings.
#include "tests/support/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzUltrasnd(data, size);
  return 0;
}
