// libFuzzer: the content tools' parsers (texts, setup rows, information page, font, tune, votes).
#include "tests/support/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzContent(data, size);
  return 0;
}
