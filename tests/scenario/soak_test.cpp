// A short soak in every build: random keys for virtual minutes, with and without sound. The long
// one is `quovel_bench soak HOURS SEED`.
#include <gtest/gtest.h>

#include "tests/support/soak.h"

namespace {
void soak(bool sound, uint64_t seed) {
  SoakReport r = runSoak(0.25, seed, sound, QUOVEL_BINARY_DIR);
  std::string problems;
  for (const auto& p : r.problems) problems += "\n  " + p;
  EXPECT_EQ(r.faults, 0u) << problems;
  EXPECT_GT(r.keyEvents, 500u);
  EXPECT_GT(r.restChecks, 10u);
  EXPECT_GT(r.framesChecked, 10'000u);
}
}  // namespace

TEST(Soak, RandomKeysWithSound) { soak(true, 1); }
TEST(Soak, RandomKeysWithoutSound) { soak(false, 2); }
