// The setup screen and the opening picture, run headless and read off the 80 x 25 cells and the DAC.
#include <gtest/gtest.h>

#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "magazine/player/player.h"
#include "tests/support/run_magazine.h"

namespace {
// A cell holds its character in the low byte and its attribute in the high byte. The cells start
// at zero, so a run that never shows text mode reads back as NUL characters, and text() runs on
// into the next row past column 79.
struct Screen {
  std::array<uint16_t, 2000> cells{};
  char ch(int row, int col) const { return static_cast<char>(cells[row * 80 + col] & 0xFF); }
  uint8_t attr(int row, int col) const { return static_cast<uint8_t>(cells[row * 80 + col] >> 8); }
  std::string text(int row, int col, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(ch(row, col + i));
    return s;
  }
};

// Runs until `frames` and keeps the last text-mode screen shown.
Screen runSetup(MagazineRun& run, const std::string& script, uint64_t frames) {
  // The callback stays in run.options after this function returns, so it shares ownership of the
  // cells instead of pointing at a local.
  auto screen = std::make_shared<Screen>();
  run.options.frames = frames;
  run.options.keys = keys(script);
  run.options.onFrame = [screen](const FrameImage& f, TimePs) {
    // Graphics frames are skipped, so a script that goes on into the magazine still leaves the
    // last setup screen here.
    if (f.text) screen->cells = f.cells;
  };
  run.run();
  return *screen;
}

// The screen row on which the setup screen's main menu shows its item i.
constexpr int kMainMenuRow[4] = {10, 11, 12, 13};
}  // namespace

TEST(SetupScreen, WithoutUltrasndTheStatusLineSaysNoCard) {
  MagazineRun run;
  run.config = makeRunConfig(false);
  Screen s = runSetup(run, "", 60);
  EXPECT_EQ(s.text(24, 30, 20), "No Gravis UltraSound");
  EXPECT_EQ(s.attr(24, 30), 0x01);
  EXPECT_EQ(s.text(10, 32, 13), "Start the mag");
  EXPECT_EQ(s.attr(10, 32), 0x0F) << "the first item is current";
  EXPECT_EQ(s.attr(11, 33), 0x09);
  EXPECT_EQ(cardPresent, 0);
  EXPECT_EQ(viewState.soundOn, 0);
}

TEST(SetupScreen, UltrasndPortAndIrqShowAsDigits) {
  MagazineRun run;
  run.config = makeRunConfig(false);
  // The run is configured without sound, so this variable alone has to turn soundOn on.
  run.config.environment.push_back({"ULTRASND", "240,1,1,5,7"});
  Screen s = runSetup(run, "", 60);
  // The 30 characters cover columns 18 to 47 and end on the port's first digit; the 4 of 240
  // follows in column 48.
  EXPECT_EQ(s.text(24, 18, 30), "Gravis UltraSound using port 2");
  EXPECT_EQ(s.ch(24, 48), '4');
  EXPECT_EQ(s.ch(24, 60), '5');
  EXPECT_EQ(s.ch(24, 61), ' ') << "a one-digit IRQ leaves column 61 blank";
  EXPECT_EQ(viewState.soundOn, 1);
}

TEST(SetupScreen, ChoosingCardPortAndIrqSetsThemAndReturnsToStart) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  // Sound setup; GUS; Port 260h (sixth); IRQ 12 (sixth).
  std::string script = "25:Down 30:Enter 60:Enter "
                       "90:Down 93:Down 96:Down 99:Down 102:Down 110:Enter "
                       "140:Down 143:Down 146:Down 149:Down 152:Down 160:Enter";
  Screen s = runSetup(run, script, 220);
  EXPECT_EQ(cardPort, 0x260);
  EXPECT_EQ(cardIrq, 12);
  EXPECT_EQ(s.ch(24, 48), '6');
  // A two-digit IRQ starts in the same column as a one-digit one and fills column 61 as well.
  EXPECT_EQ(s.ch(24, 60), '1');
  EXPECT_EQ(s.ch(24, 61), '2');
  EXPECT_EQ(s.text(kMainMenuRow[0], 32, 13), "Start the mag");
  EXPECT_EQ(s.attr(kMainMenuRow[0], 32), 0x0F) << "the main menu is back with Start the mag current";
  EXPECT_EQ(viewState.menuItem, 0);
}

TEST(SetupScreen, MovesPastTheEndsChangeNothing) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  // The Up at item 0 does nothing, three Downs reach item 3 and the other three are ignored. If
  // the menu wrapped at both ends, Up would give 3 and six Downs (3 + 6) % 4 = 1.
  Screen s = runSetup(run, "25:Up 35:Down 40:Down 45:Down 50:Down 55:Down 60:Down", 90);
  EXPECT_EQ(viewState.menuItem, 3) << "Exit! is the last item";
  EXPECT_EQ(s.attr(kMainMenuRow[3], 36), 0x0F);
  EXPECT_EQ(s.attr(kMainMenuRow[2], 34), 0x09);
}

TEST(SetupScreen, HoldingEnterOnSoundSetupRunsThroughEveryMenuIntoTheMagazine) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  // Enter goes down and is never released, so each menu takes its first item: port 210h, IRQ 2,
  // then Start the mag.
  runSetup(run, "25:Down 40:Enter:press", 400);
  EXPECT_EQ(cardPort, 0x210);
  EXPECT_EQ(cardIrq, 2);
  EXPECT_EQ(viewState.soundOn, 1);
  EXPECT_EQ(viewState.quitRequested, 0);
  EXPECT_NE(run.machine->vga().mode(), 0x03) << "the magazine was started";
}

TEST(SetupScreen, TheCursorIsParkedBelowTheScreen) {
  MagazineRun run;
  run.config = makeRunConfig(true);
  runSetup(run, "", 40);
  // CRTC registers 0Eh and 0Fh hold the cursor's cell address, high byte first. 26 * 80 = 2080
  // lies past the 2000 visible cells.
  uint16_t cursor = static_cast<uint16_t>((run.machine->vga().crtc(0x0E) << 8) | run.machine->vga().crtc(0x0F));
  EXPECT_EQ(cursor, 26 * 80);
}

namespace {
// The indexes count mode 13h frames from 0, not frames of the run, and stay -1 until the event is
// seen.
struct OpeningLog {
  int framesInMode13 = 0;
  int firstFullFrame = -1;   // palette equal to openingPalette
  int firstFadingFrame = -1; // first frame after that with a lower palette
  int firstBlackFrame = -1;
};

OpeningLog watchOpening(MagazineRun& run, const std::string& script) {
  auto log = std::make_shared<OpeningLog>();
  const uint8_t* target = kLoadImage + image::kOpeningPalette;
  run.options.frames = 1200;
  run.options.keys = keys(script);
  run.options.onFrame = [log, target](const FrameImage& f, TimePs) {
    if (f.mode != 0x13) return;
    Vga& vga = currentMachine().vga();
    // Both start true, and one differing component out of the 768 clears them.
    bool full = true, black = true;
    for (int i = 0; i < 256; ++i) {
      auto c = vga.dac(static_cast<uint8_t>(i));
      for (int k = 0; k < 3; ++k) {
        full &= c[k] == target[i * 3 + k];
        black &= c[k] == 0;
      }
    }
    int n = log->framesInMode13++;
    if (full && log->firstFullFrame < 0) log->firstFullFrame = n;
    if (!full && log->firstFullFrame >= 0 && log->firstFadingFrame < 0) log->firstFadingFrame = n;
    // Black counts only once the fade-out has begun, or a dark frame at the start of the fade-in
    // could match.
    if (black && log->firstFadingFrame >= 0 && log->firstBlackFrame < 0) log->firstBlackFrame = n;
  };
  run.run();
  return *log;
}
}  // namespace

TEST(OpeningPicture, FadesInOver64StepsWaits700RetracesAndFadesOut) {
  MagazineRun run;
  run.config = makeRunConfig(false);
  OpeningLog log = watchOpening(run, "30:Enter");
  // Without a full palette the index is still -1 and the differences below would mean nothing, so
  // the test stops here.
  ASSERT_GE(log.firstFullFrame, 0);
  EXPECT_NEAR(log.firstFullFrame, 64, 2);
  EXPECT_NEAR(log.firstFadingFrame - log.firstFullFrame, 700, 2);
  // The first fading frame is already one step down, which leaves 63 of the 64 steps to black.
  EXPECT_NEAR(log.firstBlackFrame - log.firstFadingFrame, 63, 2);
  EXPECT_EQ(run.machine->vga().mode(), 0x12) << "the opening picture ends in mode 12h";
}

TEST(OpeningPicture, SpaceDuringTheFadeInEndsTheWaitAtOnce) {
  MagazineRun run;
  run.config = makeRunConfig(false);
  // Enter at frame 30 starts the picture and the fade-in takes about 64 frames, so a Space at 60
  // arrives before the wait begins.
  OpeningLog log = watchOpening(run, "30:Enter 60:Space");
  ASSERT_GE(log.firstFullFrame, 0);
  // The palette is complete after 63 of the 64 steps; the wait's first read finds the break code
  // of the Enter that started the magazine, the second the Space: the fade-out follows at once.
  EXPECT_LE(log.firstFadingFrame - log.firstFullFrame, 4);
}

TEST(OpeningPicture, EscDoesNotShortenTheWait) {
  MagazineRun run;
  run.config = makeRunConfig(false);
  // Both Esc presses fall inside the wait, which begins about frame 94 at the earliest and lasts
  // 700 retraces.
  OpeningLog log = watchOpening(run, "30:Enter 150:Esc 300:Esc");
  ASSERT_GE(log.firstFullFrame, 0);
  EXPECT_NEAR(log.firstFadingFrame - log.firstFullFrame, 700, 2);
}
