// The tour run headless on the whole program: it must show every screen of every entry of the
// issue, in reading order, each list page, and end through the exit fade with the exit message.
// What was shown is read off the view record frame by frame, independently of the tour's script.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "magazine/view_state.h"
#include "host/app/tour.h"
#include "magazine/player/player.h"
#include "tests/support/run_magazine.h"

namespace {
// A screen of a text at rest: which text, the entry's first page and layout, the turn.
using Screen = std::tuple<uint32_t, int32_t, int, int>;  // text offset, firstPage, layout, turnPos

std::vector<Screen> expectedScreens() {
  std::vector<Screen> out;
  auto text = [&](uint32_t offset, int32_t firstPage, int layout, int lastTurn) {
    for (int t = 0; t <= lastTurn; ++t) out.push_back({offset, firstPage, layout, t});
  };
  text(editorialText, 0, 0, editorialTurns);
  for (const ListScreen& l : listScreens)
    for (int row = 0; row <= l.lastRow; ++row)
      text(l.entriesText, static_cast<int32_t>(l.entries[row].firstPage), static_cast<int>(l.entries[row].layout & 0xFF),
           static_cast<int>(l.entries[row].lastTurn & 0xFF));
  text(creditsText, 0, 0, creditsTurns);
  return out;
}

std::vector<KeyEvent> keyEvents(const std::vector<TourKey>& keys) {
  std::vector<KeyEvent> out;
  for (const TourKey& k : keys) {
    out.push_back({k.frame, k.key, true});
    out.push_back({k.frame, k.key, false});
  }
  return out;
}

struct Watch {
  std::vector<Screen> screens;        // each text screen at rest, in the order first shown
  std::set<uint32_t> listPages;       // list pages shown at rest
  std::vector<uint16_t> volumes;      // masterVolume after the last key
  std::vector<uint8_t> modes;         // the video modes in the order shown
  bool sawInfoPage = false;           // the setup screen's information page
  ViewState last{};
  int sameFor = 0;
};

constexpr int kRestFrames = 20;  // the view record unchanged this long, outside a turn: at rest

bool sameView(const ViewState& a, const ViewState& b) {
  return a.textBase == b.textBase && a.firstPage == b.firstPage && a.pageLayout == b.pageLayout &&
         a.turnPos == b.turnPos && a.splitValue == b.splitValue && a.videoX == b.videoX;
}

bool showsInfoPage(const FrameImage& f) {
  if (!f.text) return false;
  const unsigned char* rows = kLoadImage + image::kInfoRows;
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 80; ++c)
      if ((f.cells[static_cast<size_t>((5 + r) * 80 + c)] & 0xFF) != rows[r * 160 + 2 * c]) return false;
  return true;
}

void look(Watch& w, const FrameImage& f) {
  if (w.modes.empty() || w.modes.back() != f.mode) w.modes.push_back(f.mode);
  w.sawInfoPage = w.sawInfoPage || showsInfoPage(f);
  const ViewState& v = viewState;
  w.sameFor = sameView(v, w.last) ? w.sameFor + 1 : 0;
  w.last = v;
  if (w.sameFor != kRestFrames || v.textBase < textStoreAddress()) return;
  uint32_t offset = v.textBase - textStoreAddress();
  if (offset == chartsListPage || offset == advertsListPage || offset == messagesListPage) {
    w.listPages.insert(offset);
    return;
  }
  int perTurn = v.pageLayout == 1 ? 40 : 20;
  if (v.splitValue != v.turnPos * perTurn || v.videoX != 2 * v.splitValue) return;  // the main menu
  Screen s{offset, v.firstPage, v.pageLayout, v.turnPos};
  if (w.screens.empty() || w.screens.back() != s) w.screens.push_back(s);
}
}  // namespace

TEST(Tour, ShowsEveryScreenOfEveryEntryInReadingOrderAndLeavesThroughTheExitFade) {
  Tour tour = makeTour(issueForTour(), 0.3);
  MagazineRun run;
  run.config = makeRunConfig();
  run.options.keys = keyEvents(tour.keys);
  run.options.frames = tour.endFrame + 600;  // a tour that went wrong still ends
  Watch w;
  uint64_t lastKey = tour.keys.back().frame;
  run.options.onFrame = [&](const FrameImage& f, TimePs) {
    look(w, f);
    if (f.number >= lastKey) w.volumes.push_back(masterVolume);
  };
  run.run();

  ASSERT_EQ(run.outcome.how, RunOutcome::How::Exited) << run.outcome.message;
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_NE(run.machine->consoleText().find("Quovel Your Ass!"), std::string::npos);
  EXPECT_TRUE(w.sawInfoPage);
  EXPECT_EQ(w.modes, (std::vector<uint8_t>{0x03, 0x13, 0x12}));  // setup, opening picture, magazine
  EXPECT_EQ(w.screens, expectedScreens());
  EXPECT_EQ(w.listPages, (std::set<uint32_t>{chartsListPage, advertsListPage, messagesListPage}));
  // The exit fade: the music's volume comes down from full by 2 a frame; its last step, to
  // silence, comes with the return to text mode, after the last frame of the magazine.
  ASSERT_FALSE(w.volumes.empty());
  EXPECT_EQ(w.volumes.front(), 64);
  EXPECT_EQ(w.volumes.back(), 2);
  for (size_t i = 1; i < w.volumes.size(); ++i) EXPECT_LE(w.volumes[i - 1] - w.volumes[i], 2) << "frame " << i;
}

TEST(Tour, ItsLoopReadsTheIssueAgainFromWhereTheFirstReadingLeftTheCursors) {
  Tour tour = makeTour(issueForTour(), 0.3);
  std::vector<TourKey> keys(tour.keys.begin(), tour.keys.end() - 1);  // without the Esc that ends it
  for (TourKey k : tour.loop) {
    k.frame += tour.loopStart;
    keys.push_back(k);
  }
  MagazineRun run;
  run.config = makeRunConfig(false);  // no sound: the tour paces itself the same
  run.options.keys = keyEvents(keys);
  run.options.frames = tour.loopStart + tour.loopFrames;
  Watch w;
  run.options.onFrame = [&](const FrameImage& f, TimePs) { look(w, f); };
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Ended) << run.outcome.message;
  std::vector<Screen> twice = expectedScreens();
  std::vector<Screen> once = twice;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(w.screens, twice);
  EXPECT_EQ(viewState.menuItem, 4);
  EXPECT_EQ(viewState.chartsRow, 13);
}

TEST(Tour, PrintsAScriptThatReadsBackAsTheSameKeys) {
  Tour tour = makeTour(issueForTour(), 6);
  std::vector<KeyEvent> parsed;
  std::string error;
  ASSERT_TRUE(parseKeyScript(tourKeyScript(tour), parsed, error)) << error;
  std::vector<KeyEvent> want = keyEvents(tour.keys);
  ASSERT_EQ(parsed.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(parsed[i].frame, want[i].frame) << i;
    EXPECT_EQ(parsed[i].key, want[i].key) << i;
    EXPECT_EQ(parsed[i].press, want[i].press) << i;
  }
  // The reading time reaches the script: six seconds a screen in the magazine is 360 frames.
  Tour quick = makeTour(issueForTour(), 0);
  EXPECT_GT(tour.endFrame, quick.endFrame + 160 * 340);
}
