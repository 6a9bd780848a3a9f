/*
 * Compares a run's text with a stored file, or rewrites that file when the environment asks for
 * it. The texts are first compared whole; only if they differ are they walked line by line for the
 * first difference. The outcome is an assertion result, which the calling test has to check.
 */
#include "tests/support/golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/run_magazine.h"

bool updatingGoldens() {
  const char* v = std::getenv("QUOVEL_UPDATE_GOLDENS");
  return v && std::string(v) == "1";
}

::testing::AssertionResult matchesGolden(const std::string& relativePath, const std::string& actual) {
  const std::string path = sourcePath(relativePath);
  if (updatingGoldens()) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << actual;
    out.close();
    // Closing flushes the buffered text first, so a full disk is reported here and not taken for
    // success.
    if (!out) return ::testing::AssertionFailure() << relativePath << " could not be written";
    std::printf("QUOVEL_UPDATE_GOLDENS=1: %s rewritten (%zu bytes); review its diff\n", relativePath.c_str(),
                actual.size());
    return ::testing::AssertionSuccess();
  }
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return ::testing::AssertionFailure() << relativePath << " is missing (QUOVEL_UPDATE_GOLDENS=1 writes it)";
  const std::string golden = readText(path);
  if (golden == actual) return ::testing::AssertionSuccess();
  std::istringstream a(actual), g(golden);
  std::string la, lg;
  for (int n = 1;; ++n) {
    bool moreA = static_cast<bool>(std::getline(a, la)), moreG = static_cast<bool>(std::getline(g, lg));
    if (!moreA && !moreG) break;
    if (!moreA) la = "(the run's output ends)";
    if (!moreG) lg = "(the golden file ends)";
    if (la != lg || moreA != moreG)
      return ::testing::AssertionFailure() << relativePath << " differs at line " << n << ":\n  golden: " << lg
                                           << "\n  run:    " << la
                                           << "\n(after a deliberate change: QUOVEL_UPDATE_GOLDENS=1 rewrites it)";
  }
  // getline drops the newline, so texts that differ just in a final newline give equal lines and
  // end up here.
  return ::testing::AssertionFailure() << relativePath << " differs (in its line ends)";
}
