// An independent rendering of the magazine's pages, for tests: what PageBuffer, video memory and
// the screen must hold, computed straight from the pieces of a load image by the rules of the
// screen model (strip order, the page geometry, the raster split, the bars and the indicator),
// without calling any of the magazine's drawing code. Beside it: a machine prepared as start-up
// leaves it for the pages (PageBench), a run of the whole program on a given image, and the check
// of a finished frame against an expected screen.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/frame.h"
#include "tests/support/bare_machine.h"
#include "tests/support/run_magazine.h"

namespace pagemodel {

// --- load images ------------------------------------------------------------------------------------

// The built load image, with every piece the pages draw from that is still blank (all zero: the
// content has not landed) filled with a fixed pseudo-random pattern of that piece's own values.
std::vector<uint8_t> testImage();
// The built load image with all those pieces replaced by the patterns, whatever the build holds:
// text codes that include 00h, 20h, FFh and 09h, a font in which every glyph (the blank codes'
// too) has ink and some bytes that are neither ink nor paper, a header in colours 0-9, a
// background in 10-14, labels of 0, 15 and 2, an asymmetric marker of 0, 15 and 4, and the
// magazine's sixteen colours.
std::vector<uint8_t> syntheticImage();

// --- the pieces, in natural pixel order -------------------------------------------------------------

uint8_t headerPixel(const uint8_t* image, uint32_t x, uint32_t y);      // 640 x 130
uint8_t backgroundPixel(const uint8_t* image, uint32_t x, uint32_t y);  // 320 x 340, as stored
bool glyphInk(const uint8_t* image, uint8_t code, uint32_t row, uint32_t column);
uint8_t labelPixel(const uint8_t* image, int item, uint32_t x, uint32_t y);
uint8_t markerPixel(const uint8_t* image, uint32_t x, uint32_t y);   // 32 x 15
std::array<uint8_t, 48> palette(const uint8_t* image);               // 16 x R, G, B (6 bits)
uint8_t textByte(const uint8_t* image, uint32_t storeOffset);

// --- composed pages ---------------------------------------------------------------------------------

enum class PageKind { Column, Full, Empty };
// Pixel x of buffer row r (0-339) of a page composed from page `page` of the text whose page 0
// lies at `textOffset` in the text store: x 0-319 for a column page (its left half), 0-639 for the
// others. Rows 0-7 and 328-339 hold the background as start-up left it.
uint8_t composedPixel(const uint8_t* image, PageKind kind, uint32_t textOffset, uint32_t page, uint32_t x,
                      uint32_t r);
// The byte of pixel x in a strip-order row.
uint32_t stripByte(uint32_t x);

// --- screens at rest --------------------------------------------------------------------------------

struct RestScreen {
  enum class Kind { MainMenu, List, Viewer } kind = Kind::MainMenu;
  int menuItem = 1;          // main menu: the lit item
  int list = 1;              // list screen: 1 Charts, 2 Advertisements, 3 Messages
  int row = 0;               // list screen: the marker's row
  uint32_t textOffset = 0;   // viewer: the open text's page 0 in the text store
  int layout = 0;            // viewer: 0 column pages, 1 full pages
  int firstPage = 0;
  int lastTurn = 0;
  int turnPos = 0;
};
RestScreen mainMenuScreen(int menuItem);
RestScreen listPageScreen(int list, int row);
RestScreen viewerScreen(uint32_t textOffset, int layout, int firstPage, int lastTurn, int turnPos);
// The viewer on entry `row` of list `list` (1-3), after `turnPos` turns.
RestScreen entryScreen(int list, int row, int turnPos);
// Editorial (item 0) or Credits and greetings (item 4) after `turnPos` turns.
RestScreen sectionTextScreen(int menuItem, int turnPos);

// The offset value of the split line at rest.
int restSplitValue(const RestScreen& s);
// The 80 bytes of the indicator's rows (colour of each byte).
std::array<uint8_t, 80> indicatorBytes(int layout, int lastTurn, int turnPos);
// The 640 x 480 colour indices the screen must show.
std::vector<uint8_t> expectedIndices(const uint8_t* image, const RestScreen& s);
// The video address at which each of the 480 lines must start with the split on line 139.
std::vector<uint32_t> expectedLineStarts(int splitValue);

// --- checking a frame -------------------------------------------------------------------------------

struct ScreenCheck {
  bool ok = true;
  std::string message;  // the frame, the first differing pixel and the number of differing pixels
};
// Compares a frame's pixels with the expected indices through the image's palette (the DAC at
// rest). On a difference writes NAME.actual.png and NAME.expected.png into the build folder.
ScreenCheck checkFrame(const FrameImage& frame, const std::vector<uint8_t>& expected, const uint8_t* image,
                       const std::string& name);
// The 6-bit DAC colour as the frame shows it (0x00RRGGBB).
uint32_t frameRgb(uint8_t r, uint8_t g, uint8_t b);

// --- machines -------------------------------------------------------------------------------------

// A bare machine prepared as start-up leaves it for the pages: the image loaded and the program's
// data reloaded, mode 12h with the palette black, Offset 60 and Line Compare 479, the video
// selector, PageBuffer with the background in strip order, write mode 2 and the header picture;
// with `frameClock` also the timer interrupt installed and both measurements made (sound off).
struct PageBench {
  explicit PageBench(bool frameClock = false, std::vector<uint8_t> image = syntheticImage(),
                     HeadlessOptions options = {});
  ~PageBench();
  std::vector<uint8_t> image;
  std::unique_ptr<BareMachine> bare;
  Machine& machine() { return bare->machine; }
  // Colour of pixel x (0-959) of video row `row`, from the four planes.
  uint8_t videoPixel(uint32_t row, uint32_t x) const;
  // A byte of PageBuffer.
  uint8_t bufferByte(uint32_t offset) const;
  // The colour of every pixel of the 64 KB window: entry 8 a + p is pixel p (0 leftmost) of video
  // byte a.
  std::vector<uint8_t> videoColours() const;
  // Every byte of every plane set to a pattern (through write mode 0 and the Map Mask; write
  // mode 2 is selected again after).
  void scribbleVideo(uint32_t seed);
};

// What drawing on a PageBench with the frame clock running leaves, for comparing the extender's
// block service with the VGA's spans and byte by byte: video memory, latches, virtual time, the
// frames finished and a hash of each one's pixels and time. `draw` runs on a bench whose video
// memory was scribbled with `seed`.
struct DrawnOutcome {
  std::vector<uint8_t> colours;
  std::array<uint8_t, 4> latches{};
  TimePs now = 0;
  uint64_t frames = 0, frameHash = 0;
};
DrawnOutcome drawnOnPageBench(bool spans, uint32_t seed, const std::function<void()>& draw);
// Checks that the two outcomes are the same and that at least `framesAtLeast` frames ended while
// drawing (so that the spans were cut by events).
void expectSameDrawing(const DrawnOutcome& spans, const DrawnOutcome& bytes, uint64_t framesAtLeast);

// Runs the whole program on `image` as MagazineRun::run runs it on the built one.
void runWithImage(MagazineRun& run, const std::vector<uint8_t>& image);

// --- walks through the magazine ---------------------------------------------------------------------

// A walk from the main menu on: keys at given frames, each followed by the frames it needs to
// settle, and the screens that must stand at rest before the next key.
struct Tour {
  Tour();  // the keys into the magazine; the first free frame is the one the main menu is up by
  // A tap (press, release 3 frames later) of a key of the key script, then `settleFrames`.
  void tap(const std::string& key, uint64_t settleFrames);
  // The key held for `heldFrames`, then released, then `settleFrames`.
  void hold(const std::string& key, uint64_t heldFrames, uint64_t settleFrames);
  // The screen at rest in the frame before the next key.
  void expect(const RestScreen& screen, const std::string& name);

  struct Check {
    uint64_t frame;
    RestScreen screen;
    std::string name;
  };
  uint64_t frame;
  std::string script;
  std::vector<Check> checks;
};
// Settling times in frames, with room to spare: a screen change behind two fades, the main menu
// drawn afresh, a column turn, a full-page turn, a marker or label move.
constexpr uint64_t kChangeFrames = 50, kMenuFrames = 60, kColumnTurnFrames = 30, kFullTurnFrames = 50,
                   kMoveFrames = 6;

// Runs a tour on `image` with sound: at every check the frame's pixels against the independent
// rendering, its line starts against the split, and the view record's invariants at rest; the
// run's own onFrame (if any) is called for every frame as well. Failures are reported as test
// failures naming the check.
void runTour(MagazineRun& run, const Tour& tour, const std::vector<uint8_t>& image);

}  // namespace pagemodel
