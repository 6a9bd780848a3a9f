// The live preview through the real window backend (SDL's dummy video driver): a text changed
// while it is being read shows on the next page view, at the same page, and a source that is
// broken meanwhile leaves the last good issue on screen, the window's title saying it is stale.
#include <gtest/gtest.h>

#ifdef QUOVEL_HAVE_SDL2
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "magazine/control/startup.h"
#include "host/app/issue_watch.h"
#include "host/app/starter_issue.h"
#include "host/sdl/window.h"
#include "host/run/machine_setup.h"
#include "tests/support/files.h"
#include "tests/support/issue_tour.h"
#include "tests/support/run_magazine.h"

namespace {
namespace fs = std::filesystem;

// The editorial with its fifth line changed to `line`.
void editEditorial(const std::string& dir, const std::string& line) {
  const std::string path = dir + "/texts/editorial.txt";
  std::istringstream in(readText(path));
  std::string text, l;
  for (int n = 1; std::getline(in, l); ++n) text += (n == 5 ? line : l) + "\n";
  std::ofstream(path, std::ios::trunc) << text;
}

BuiltIssue built(const std::string& dir) {
  BuiltIssue issue;
  Diagnostics d;
  EXPECT_TRUE(buildIssue(dir, issue, d)) << (d.errors.empty() ? "" : d.errors.front());
  return issue;
}

std::vector<uint64_t> headlessDigests(const BuiltIssue& issue, const std::string& script, uint64_t frames) {
  IssueRun run = runIssueHeadless(issue.image, &issue.programFile, script, frames,
                                  ::testing::TempDir() + "/quovel_watch_" + std::to_string(::getpid()) + ".wav", true);
  return run.frameDigests;
}
}  // namespace

TEST(IssueWatch, AChangedTextShowsOnTheNextPageViewAndABrokenOneLeavesTheLastGoodIssue) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string dir = ::testing::TempDir() + "/quovel_watch_" + std::to_string(::getpid());
  fs::remove_all(dir);
  std::string error;
  ASSERT_TRUE(writeStarterIssue(dir, error)) << error;

  // Into the magazine, Up to the Editorial, Enter: its first screen is up by frame 420.
  const std::string script = "30:Enter 140:Space 340:Up 360:Enter";
  constexpr uint64_t kFrames = 640, kBroken = 440, kMended = 500;
  const std::string changedLine = "THIS LINE WAS WRITTEN WHILE READ";
  const BuiltIssue first = built(dir);
  const std::vector<uint64_t> before = headlessDigests(first, script, kFrames);
  editEditorial(dir, changedLine);
  const std::vector<uint64_t> after = headlessDigests(built(dir), script, kFrames);
  editEditorial(dir, "Write your text here: up to 20");  // as the starter has it
  ASSERT_EQ(before.size(), kFrames);
  ASSERT_EQ(after.size(), kFrames);
  ASSERT_NE(before[kFrames - 1], after[kFrames - 1]) << "the change must show on the editorial's first screen";
  ASSERT_EQ(before[355], after[355]) << "the main menu is the same in both";

  std::map<uint64_t, uint64_t> shown;  // frame number -> digest of what the window was given last
  WatchSettings settings;
  settings.pollEvery = std::chrono::milliseconds(50);
  settings.onFrame = [&](const FrameImage& f) {
    shown[f.number] = frameDigest(f);
    // Files are changed as a reader would, while the page is open: first broken, then mended.
    if (f.number == kBroken) editEditorial(dir, std::string(40, 'x'));
    if (f.number == kMended) editEditorial(dir, changedLine);
  };
  std::unique_ptr<IssueWatch> watch;
  std::unique_ptr<Backend> window;
  // The window's title while the issue on screen is stale, and after: (frame, title).
  std::vector<std::pair<uint64_t, std::string>> titles;
  settings.onStale = [&](bool stale, const std::string& why) {
    setWindowTitle(*window, stale ? "Quovel #1 - STALE: " + why : "Quovel #1");
    titles.push_back({shown.empty() ? 0 : shown.rbegin()->first, windowFigures(*window).title});
  };
  WindowOptions wo;
  wo.keys = keys(script);
  wo.frames = kFrames;
  wo.onKey = [&watch](uint64_t frame, Key key, bool press) { watch->keyDelivered(frame, key, press); };
  window = openWindowBackend(wo, error);
  ASSERT_TRUE(window) << error;
  watch = std::make_unique<IssueWatch>(*window, dir, first, settings);
  RunOutcome out = watch->run([&](const BuiltIssue& issue, Backend& on) {
    Machine machine(machineConfigFor(issue.image, &issue.programFile, makeRunSettings()), on);
    Program program{reloadProgramData, startUp, issue.image.data(), static_cast<uint32_t>(issue.image.size())};
    return runProgram(machine, program);
  });
  window.reset();
  ASSERT_EQ(titles.size(), 2u) << "stale once, fresh once";
  EXPECT_EQ(titles[0].second, "Quovel #1 - STALE: 1 error in " + dir);
  EXPECT_GE(titles[0].first, kBroken);
  EXPECT_LT(titles[0].first, kMended);
  EXPECT_EQ(titles[1].second, "Quovel #1");
  EXPECT_GE(titles[1].first, kMended);
  EXPECT_EQ(out.how, RunOutcome::How::Ended) << out.message;
  EXPECT_EQ(watch->restarts(), 1) << "the broken text is refused, the mended one taken";
  ASSERT_EQ(shown.size(), kFrames);
  EXPECT_EQ(shown[kBroken - 1], before[kBroken - 1]);
  EXPECT_EQ(shown[kMended - 1], before[kMended - 1]) << "the broken text leaves the last good issue on screen";
  EXPECT_EQ(shown[kFrames - 1], after[kFrames - 1]) << "the changed text is on screen, on the page that was being read";
  fs::remove_all(dir);
}
#endif
