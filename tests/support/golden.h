// Golden files: what a run must reproduce, stored in tests/golden/ and compared whole. A
// difference is reported at its first line, with both versions of it. With QUOVEL_UPDATE_GOLDENS=1
// in the environment the file is rewritten instead (and the test says so); review its diff like
// code before committing it.
#pragma once
#include <gtest/gtest.h>

#include <string>

// relativePath is from the source root: "tests/golden/tune_rows.txt".
::testing::AssertionResult matchesGolden(const std::string& relativePath, const std::string& actual);
bool updatingGoldens();
