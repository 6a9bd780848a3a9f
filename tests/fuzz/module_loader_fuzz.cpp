// libFuzzer: the module loader and the replay, fed through the machine's DOS file services.
#include "tests/support/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzModuleLoader(data, size);
  return 0;
}
