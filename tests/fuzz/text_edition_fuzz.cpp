// libFuzzer: the text edition's reading of line art, on pages of any content.
#include "tests/support/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzTextEdition(data, size);
  return 0;
}
