/*
 * Runs the module check and prints its findings on stderr, warnings before errors; it returns
 * nothing, so errors do not stop the run but only add a closing line about the missing music.
 */
#include "host/app/module_report.h"

#include <cstdio>

#include "content/diagnostics.h"
#include "content/tune/module_check.h"

// Test: IssueMessages.AModuleThePlayerCannotTakeIsNamedBeforeTheRun
void reportModuleForRun(const std::string& path, const std::vector<uint8_t>& module) {
  Diagnostics d;
  tune::checkModule(module, path, d);
  for (const std::string& w : shownMessages(d.warnings)) std::fprintf(stderr, "quovel: warning: %s\n", w.c_str());
  for (const std::string& e : shownMessages(d.errors)) std::fprintf(stderr, "quovel: %s\n", e.c_str());
  if (!d.errors.empty()) std::fprintf(stderr, "quovel: the magazine runs without its music\n");
}
