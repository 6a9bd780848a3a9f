// Every input a fuzzer once found faulty, run again through the same target body.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/fuzz_bodies.h"

namespace {
// Runs each saved input of a fuzz target through the same body the fuzzer calls, with one test per
// target.
void replayAll(const std::string& target, void (*body)(const uint8_t*, size_t)) {
  std::string dir = fuzzRegressionDir(target);
  // The skip returns from this helper, and a missing folder therefore counts as skipped, while an
  // empty one succeeds with 0 inputs.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no saved inputs for " << target;
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::vector<uint8_t> bytes = readBytes(e.path().string());
    SCOPED_TRACE(e.path().filename().string());
    // The body returns nothing to compare: an input passes when the call comes back without a
    // crash.
    body(bytes.data(), bytes.size());
    ++n;
  }
  SUCCEED() << n << " inputs";
}
}  // namespace

TEST(FuzzRegressions, ModuleLoader) { replayAll("module_loader", fuzzModuleLoader); }
TEST(FuzzRegressions, Ultrasnd) { replayAll("ultrasnd", fuzzUltrasnd); }
TEST(FuzzRegressions, Content) { replayAll("content", fuzzContent); }
TEST(FuzzRegressions, Options) { replayAll("options", fuzzOptions); }
TEST(FuzzRegressions, TextEdition) { replayAll("text_edition", fuzzTextEdition); }
