/*
 * Works out, apart from the program's own drawing code, what a resting screen must look like, and
 * compares real frames with it. A RestScreen names the state; expectedIndices turns it and the
 * image's raw pieces into palette indices, and checkFrame turns those into colours and reports
 * differences. Tour collects a key script together with the frames at which a state must be at
 * rest, and runTour plays the script and checks them. PageBench instead prepares a machine for
 * calling drawing routines directly. Both rely on the global viewState, which belongs to the
 * program being run.
 */
#include "tests/support/page_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <cstring>
#include <filesystem>

#include "magazine/control/startup.h"
#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"
#include "content/pictures/png_file.h"
#include "magazine/render/screen.h"
#include "magazine/timing/frame_clock.h"

namespace pagemodel {

namespace {
// The page geometry, written out here on its own (not taken from the magazine's headers).
constexpr uint32_t kRow = 120;
// The last line shown from the fixed top of video memory; the lines below it start where
// splitValue puts them.
constexpr uint32_t kSplitLine = 139;
constexpr uint32_t kColumnChars = 33, kFullChars = 68;
// Twenty lines a page without stored line ends: 33 x 20 = 660 bytes and 68 x 20 = 1360.
constexpr uint32_t kColumnPage = 660, kFullPage = 1'360;

// Where the main menu's labels stand (video address of their top-left byte) and how wide they are.
constexpr uint32_t kLabelAt[5] = {0x682D, 0x7988, 0x8AD4, 0x9C34, 0xAD85};
// Widths in video bytes of eight pixels. The first label's address 0x682D is 26669 = 222 x 120 +
// 29, so it stands at row 222, x 232, and is 23 x 8 = 184 pixels wide.
constexpr uint32_t kLabelBytes[5] = {23, 17, 40, 24, 39};
// The three lists: first marker position, list page, entries' text, and per entry
// (layout, firstPage, lastTurn).
struct Entry {
  // Layout 0 shows two column pages side by side, so an entry covers lastTurn + 2 pages; layout 1
  // shows one full page and covers lastTurn + 1. Both move on by one page a turn.
  int layout, firstPage, lastTurn;
};
struct List {
  uint32_t firstBar, listPage, entriesText;
  std::vector<Entry> entries;
};
// Lists are numbered from 1, and a number outside 1 to 3 is clamped to the nearest list. firstPage
// counts in pages of the entry's own layout: in the second list full page 23 starts at 23 x 1360 =
// 31280, just past column page 46, which ends at 47 x 660 = 31020.
const List& listAt(int list) {
  static const List lists[3] = {
      {0x5DD4, 124'800, 128'880,
       {{1, 0, 0}, {1, 1, 3}, {1, 5, 0}, {1, 6, 0}, {1, 7, 0}, {1, 8, 0}, {1, 9, 0}, {1, 10, 0}, {1, 11, 0},
        {1, 12, 0}, {1, 13, 0}, {1, 14, 0}, {1, 15, 0}, {1, 16, 2}}},
      {0x7454, 127'520, 0,
       {{0, 0, 12}, {0, 14, 12}, {0, 28, 12}, {0, 42, 3}, {1, 23, 6}, {1, 30, 6}, {1, 37, 6}, {1, 44, 6}}},
      {0x8354, 126'160, 69'360, {{0, 0, 12}, {0, 14, 12}, {0, 28, 12}, {0, 42, 12}, {0, 56, 10}}},
  };
  return lists[std::clamp(list, 1, 3) - 1];
}
// The texts adjoin: the credits' twelve column pages take 12 x 660 = 7920 bytes, and 114240 + 7920
// is where the editorial starts.
constexpr uint32_t kEditorialText = 122'160, kCreditsText = 114'240;

// The magazine's sixteen colours.
constexpr uint8_t kMagazineColours[48] = {0,  0,  0,  5,  8,  15, 9,  12, 24, 16, 18, 32, 22, 27, 36, 37,
                                          36, 45, 47, 49, 54, 13, 0,  9,  22, 1,  10, 32, 0,  11, 9,  0,
                                          9,  15, 1,  15, 13, 2,  24, 20, 0,  25, 19, 6,  36, 56, 55, 59};

// A xorshift generator, so the same seed gives the same bytes in each run. The state must not be
// zero, since zero would only ever produce zero.
struct Random {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// A stretch of the load image and the routine that can fill it with values its readers understand.
struct Piece {
  uint32_t offset, bytes;
  void (*fill)(uint8_t* at, uint32_t bytes, Random& random);
};
// Spaces, 0x00, 0xFF and 0x09 come up more often than chance would bring them. Three of these are
// codes that glyphInk treats as blank whatever their glyph holds; 0x09 has no such exception and
// must be drawn.
void fillText(uint8_t* at, uint32_t n, Random& rnd) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = rnd.next();
    switch (v % 16) {
      case 0: case 1: at[i] = 0x20; break;
      case 2: at[i] = 0x00; break;
      case 3: at[i] = 0xFF; break;
      case 4: at[i] = 0x09; break;
      default: at[i] = static_cast<uint8_t>(v >> 8); break;
    }
  }
}
// Only 15 counts as ink. Some pixels get 14, so a test for "bright enough" instead of exactly 15
// would show up.
void fillFont(uint8_t* at, uint32_t n, Random& rnd) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = rnd.next() % 8;
    at[i] = v < 3 ? 15 : (v < 7 ? 4 : 14);
  }
}
// Two pixels a byte, each 0 to 9. The background uses 10 to 14 and text ink 15, so a pixel taken
// from the wrong picture cannot pass for the right one.
void fillHeader(uint8_t* at, uint32_t n, Random& rnd) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = rnd.next();
    at[i] = static_cast<uint8_t>((v % 10) << 4 | (v >> 8) % 10);
  }
}
void fillBackground(uint8_t* at, uint32_t n, Random& rnd) {
  for (uint32_t i = 0; i < n; ++i) at[i] = static_cast<uint8_t>(10 + rnd.next() % 5);
}
// 2 is the value that lets the page show through a label, and 15 the one recoloured on items that
// are not chosen.
void fillLabel(uint8_t* at, uint32_t n, Random& rnd) {
  static constexpr uint8_t kValues[3] = {0, 15, 2};
  for (uint32_t i = 0; i < n; ++i) at[i] = kValues[rnd.next() % 3];
}
// Here 4 is the see-through value, not 2 as in the labels.
void fillMarker(uint8_t* at, uint32_t n, Random& rnd) {
  static constexpr uint8_t kValues[3] = {0, 15, 4};
  for (uint32_t i = 0; i < n; ++i) at[i] = kValues[rnd.next() % 3];
}
// Copies from a table of 48 bytes, so the piece must not be longer than that.
void fillPalette(uint8_t* at, uint32_t n, Random&) { std::memcpy(at, kMagazineColours, n); }

std::vector<Piece> pagePieces() {
  std::vector<Piece> p = {
      {image::kTextStore, image::kTextStoreBytes, fillText},
      {image::kPageFont, image::kPageFontBytes, fillFont},
      {image::kHeaderPicture, image::kHeaderPictureBytes, fillHeader},
      {image::kBackgroundPicture, image::kBackgroundPictureBytes, fillBackground},
      {image::kListMarker, image::kListMarkerBytes, fillMarker},
      {image::kMagazinePalette, image::kMagazinePaletteBytes, fillPalette},
  };
  for (int i = 0; i < 5; ++i) p.push_back({image::kLabel[i], image::labelBytes(i), fillLabel});
  return p;
}

// Works on a copy of the load image. With onlyBlank a piece is filled only if all its bytes are
// zero; a single other byte keeps the whole piece as it is.
std::vector<uint8_t> imageWith(bool onlyBlank) {
  std::vector<uint8_t> img(kLoadImage, kLoadImage + kLoadImageSize);
  uint32_t seed = 0x2545F491;
  for (const Piece& piece : pagePieces()) {
    Random rnd{seed};
    // The seed moves on even when a piece is left alone, so the content of each filled piece does
    // not depend on which others were filled.
    seed = seed * 747796405u + 2891336453u;
    uint8_t* at = img.data() + piece.offset;
    bool blank = std::all_of(at, at + piece.bytes, [](uint8_t b) { return b == 0; });
    if (!onlyBlank || blank) piece.fill(at, piece.bytes, rnd);
  }
  return img;
}

// In layout 0 the right half shows the page after the left one: with firstPage 14 and turnPos 2, x
// 400 is pixel 80 of column page 17.
uint8_t viewerPixel(const uint8_t* image, const RestScreen& s, uint32_t x, uint32_t r) {
  if (s.layout == 0) {
    uint32_t page = static_cast<uint32_t>(s.firstPage + s.turnPos) + (x >= 320 ? 1 : 0);
    return composedPixel(image, PageKind::Column, s.textOffset, page, x % 320, r);
  }
  return composedPixel(image, PageKind::Full, s.textOffset, static_cast<uint32_t>(s.firstPage + s.turnPos), x, r);
}
}  // namespace

// Keeps the real content where the load image has it and makes up just the blank pieces.
std::vector<uint8_t> testImage() { return imageWith(true); }
// Replaces each listed piece, so the result does not depend on the content the build carries.
std::vector<uint8_t> syntheticImage() { return imageWith(false); }

// The even pixel is in the high half of the byte: x 5 is the low half of byte 2 of its row.
uint8_t headerPixel(const uint8_t* image, uint32_t x, uint32_t y) {
  uint8_t pair = image[image::kHeaderPicture + 320 * y + x / 2];
  return x % 2 == 0 ? pair >> 4 : pair & 0x0F;
}
uint8_t backgroundPixel(const uint8_t* image, uint32_t x, uint32_t y) {
  return image[image::kBackgroundPicture + 320 * y + x];
}
// A glyph is 16 rows of 9 bytes, one byte a pixel, hence 144 bytes a code. The three blank codes
// are settled before the font is looked at.
bool glyphInk(const uint8_t* image, uint8_t code, uint32_t row, uint32_t column) {
  if (code == 0x00 || code == 0x20 || code == 0xFF) return false;
  return image[image::kPageFont + 144 * code + 9 * row + column] == 15;
}
uint8_t labelPixel(const uint8_t* image, int item, uint32_t x, uint32_t y) {
  return image[image::kLabel[item] + 8 * kLabelBytes[item] * y + x];
}
uint8_t markerPixel(const uint8_t* image, uint32_t x, uint32_t y) { return image[image::kListMarker + 32 * y + x]; }
std::array<uint8_t, 48> palette(const uint8_t* image) {
  std::array<uint8_t, 48> p;
  std::memcpy(p.data(), image + image::kMagazinePalette, 48);
  return p;
}
uint8_t textByte(const uint8_t* image, uint32_t storeOffset) { return image[image::kTextStore + storeOffset]; }

// Within a strip of 16 pixels the first eight go to the even bytes and the last eight to the odd
// ones: x 21 gives 16 + 10 = 26, x 29 gives 16 + 11 = 27.
uint32_t stripByte(uint32_t x) {
  uint32_t strip = x / 16, within = x % 16;
  return 16 * strip + (within < 8 ? 2 * within : 2 * (within - 8) + 1);
}

uint8_t composedPixel(const uint8_t* image, PageKind kind, uint32_t textOffset, uint32_t page, uint32_t x,
                      uint32_t r) {
  uint32_t bx = x % 320;
  if (r < 8 || r >= 328) return backgroundPixel(image, bx, r);
  // In the text rows the background is taken two rows further down. Its rows 8 and 9 are therefore
  // not seen, while 328 and 329 appear twice, at the end of the text rows and again below them.
  uint8_t below = backgroundPixel(image, bx, r + 2);
  if (kind == PageKind::Empty || x < 12) return below;
  uint32_t chars = kind == PageKind::Column ? kColumnChars : kFullChars;
  uint32_t c = (x - 12) / 9, j = (x - 12) % 9;
  // 33 cells end at x 309 and 68 at x 624; the pixels right of that are margin, and without this
  // test they would read characters of the next line.
  if (c >= chars) return below;
  uint32_t line = (r - 8) / 16, i = (r - 8) % 16;
  uint32_t pageBytes = kind == PageKind::Column ? kColumnPage : kFullPage;
  uint8_t code = textByte(image, textOffset + page * pageBytes + line * chars + c);
  return glyphInk(image, code, i, j) ? 15 : below;
}

RestScreen mainMenuScreen(int menuItem) {
  RestScreen s;
  s.kind = RestScreen::Kind::MainMenu;
  s.menuItem = menuItem;
  return s;
}
RestScreen listPageScreen(int list, int row) {
  RestScreen s;
  s.kind = RestScreen::Kind::List;
  s.list = list;
  s.row = row;
  return s;
}
RestScreen viewerScreen(uint32_t textOffset, int layout, int firstPage, int lastTurn, int turnPos) {
  RestScreen s;
  s.kind = RestScreen::Kind::Viewer;
  s.textOffset = textOffset;
  s.layout = layout;
  s.firstPage = firstPage;
  s.lastTurn = lastTurn;
  s.turnPos = turnPos;
  return s;
}
RestScreen entryScreen(int list, int row, int turnPos) {
  const List& l = listAt(list);
  const Entry& e = l.entries.at(static_cast<size_t>(row));
  return viewerScreen(l.entriesText, e.layout, e.firstPage, e.lastTurn, turnPos);
}
RestScreen sectionTextScreen(int menuItem, int turnPos) {
  return menuItem == 0 ? viewerScreen(kEditorialText, 0, 0, 2, turnPos) : viewerScreen(kCreditsText, 0, 0, 10, turnPos);
}

// One unit is two video bytes, or 16 pixels: a turn of 20 moves by a 320 pixel column and one of
// 40 by a full 640 pixel page. At 60 the shift is a whole row of 120 bytes, which cancels the row
// the split repeats.
int restSplitValue(const RestScreen& s) {
  if (s.kind != RestScreen::Kind::Viewer) return 60;
  return s.turnPos * (s.layout == 0 ? 20 : 40);
}

// lastTurn must not be negative, or the page count could be zero. With layout 0, lastTurn 12 and
// turnPos 3 there are 14 pages of 45 pixels; the bar starts at byte 135 / 8 = 16 and is 90 / 8 =
// 11 bytes wide. Because of the rounding down, the last turn's bar may stop short of the right
// edge.
std::array<uint8_t, 80> indicatorBytes(int layout, int lastTurn, int turnPos) {
  std::array<uint8_t, 80> bar{};
  int pages = layout == 1 ? lastTurn + 1 : lastTurn + 2;
  int pixelsPerPage = 640 / pages;
  int first = pixelsPerPage * turnPos / 8;
  int width = (layout == 1 ? pixelsPerPage : 2 * pixelsPerPage) / 8;
  for (int b = first; b < first + width && b < 80; ++b) bar[static_cast<size_t>(b)] = 15;
  return bar;
}

std::vector<uint8_t> expectedIndices(const uint8_t* image, const RestScreen& s) {
  std::vector<uint8_t> out(640 * 480, 0);
  bool viewer = s.kind == RestScreen::Kind::Viewer;
  // Outside the viewer the arguments 1, 0, 0 mean one page of one, so the bar fills the whole
  // width.
  std::array<uint8_t, 80> bar = viewer ? indicatorBytes(s.layout, s.lastTurn, s.turnPos) : indicatorBytes(1, 0, 0);
  for (uint32_t y = 0; y < 480; ++y) {
    uint8_t* line = &out[640 * y];
    for (uint32_t x = 0; x < 640; ++x) {
      if (y < 130) line[x] = headerPixel(image, x, y);
      else if (y == 136 || y == 137) line[x] = bar[x / 8];
      else if (y < 144) line[x] = 0;
      else if (viewer) line[x] = y < 145 ? 0 : viewerPixel(image, s, x, y - 145);
      else if (s.kind == RestScreen::Kind::MainMenu) line[x] = composedPixel(image, PageKind::Empty, 0, 0, x, y - 144);
      else line[x] = composedPixel(image, PageKind::Full, listAt(s.list).listPage, 0, x, y - 144);
    }
  }
  // The highlights lie on video rows, which lines show one to one when nothing is shifted.
  auto put = [&](uint32_t row, uint32_t x, uint8_t v) { out[640 * row + x] = v; };
  // Drawn last, over the finished page, since see-through pixels must keep what is already there.
  if (s.kind == RestScreen::Kind::MainMenu) {
    for (int item = 0; item < 5; ++item) {
      uint32_t row0 = kLabelAt[item] / kRow, x0 = 8 * (kLabelAt[item] % kRow);
      for (uint32_t y = 0; y < 24; ++y) {
        for (uint32_t x = 0; x < 8 * kLabelBytes[item]; ++x) {
          uint8_t v = labelPixel(image, item, x, y);
          if (v == 2) continue;
          if (item != s.menuItem && v == 15) v = 14;
          put(row0 + y, x0 + x, v);
        }
      }
    }
  } else if (s.kind == RestScreen::Kind::List) {
    // One list row is 16 video rows, 16 x 120 = 1920 bytes. Row 3 of the first list is at 24020 +
    // 5760 = 29780, which is video row 248, x 160.
    uint32_t at = listAt(s.list).firstBar + 1'920 * static_cast<uint32_t>(s.row);
    uint32_t row0 = at / kRow, x0 = 8 * (at % kRow);
    for (uint32_t y = 0; y < 15; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        uint8_t v = markerPixel(image, x, y);
        if (v == 4) continue;
        put(row0 + y, x0 + x, v);
        put(row0 + y, x0 + 288 + x, v);
      }
    }
  }
  return out;
}

std::vector<uint32_t> expectedLineStarts(int splitValue) {
  std::vector<uint32_t> starts(480);
  for (uint32_t m = 0; m < 480; ++m)
    starts[m] = m <= kSplitLine ? kRow * m : kRow * (m - 1) + 2 * static_cast<uint32_t>(splitValue);
  return starts;
}

// Widens the DAC's 6 bits to 8 by repeating the top bits, so 63 becomes 255 and 32 becomes 130.
// Inputs must not exceed 63.
uint32_t frameRgb(uint8_t r, uint8_t g, uint8_t b) {
  auto up = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  return up(r) << 16 | up(g) << 8 | up(b);
}

// expected must hold 640 x 480 indices below 16. Pictures of both sides are written only when
// something differs, under the given name, so a later failure with the same name overwrites them.
ScreenCheck checkFrame(const FrameImage& frame, const std::vector<uint8_t>& expected, const uint8_t* image,
                       const std::string& name) {
  ScreenCheck check;
  if (!frame.hasPixels || frame.width != 640 || frame.height != 480) {
    check.ok = false;
    check.message = "frame " + std::to_string(frame.number) + " has no 640 x 480 pixels";
    return check;
  }
  // Colours come from the image under test and not from the table above, since a blank palette is
  // the only one testImage replaces.
  std::array<uint8_t, 48> colours = palette(image);
  std::vector<uint32_t> want(expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    uint8_t c = expected[i];
    want[i] = frameRgb(colours[3 * c], colours[3 * c + 1], colours[3 * c + 2]);
  }
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (frame.rgb[i] != want[i]) {
      if (differing == 0) first = i;
      ++differing;
    }
  }
  if (differing == 0) return check;
  check.ok = false;
  char text[200];
  std::snprintf(text, sizeof text, "frame %llu: %zu pixels differ, the first at x %zu, y %zu (%06X, expected colour %u = %06X)",
                static_cast<unsigned long long>(frame.number), differing, first % 640, first / 640, frame.rgb[first],
                expected[first], want[first]);
  check.message = text;
  std::string folder = std::string(QUOVEL_BINARY_DIR) + "/test-output";
  std::filesystem::create_directories(folder);
  std::string error;
  writePngRgb(folder + "/" + name + ".actual.png", 640, 480, frame.rgb, error);
  writePngRgb(folder + "/" + name + ".expected.png", 640, 480, want, error);
  check.message += " (pictures in " + folder + "/" + name + ".*.png)";
  return check;
}

// Brings the machine to the state the drawing routines expect without running the program's
// start-up: program data, video mode, registers, selector and page buffer, and only then the first
// drawing calls.
PageBench::PageBench(bool frameClockRunning, std::vector<uint8_t> img, HeadlessOptions options)
    : image(std::move(img)) {
  bare = std::make_unique<BareMachine>(MachineConfig{}, std::move(options));
  machine().loadProgram(image.data(), static_cast<uint32_t>(image.size()));
  reloadProgramData();
  cpu::sti();
  cpu::out8(pic::kMasterMask, cpu::in8(pic::kMasterMask) | 0x02);  // no keyboard interrupt: the pages poll port 60h
  extender::RealRegs r;
  r.ax = 0x0012;
  extender::realModeInterrupt(0x10, r);
  // The DAC entries that mode 12h's sixteen colours go through by default, set to black with three
  // writes each.
  for (uint8_t dac : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F}) {
    cpu::out8(vga::kDacWriteIndex, dac);
    for (int i = 0; i < 3; ++i) cpu::out8(vga::kDacData, 0);
  }
  auto crtc = [](uint8_t index, uint8_t value) { cpu::out16(vga::kCrtcIndex, static_cast<uint16_t>(index | value << 8)); };
  // The line compare value is spread over three registers: 0xDF here, bit 9 cleared in register 9
  // and bit 8 set in register 7. Together that is 0x1DF = 479, the last line, so no split shows
  // yet.
  crtc(0x18, 0xDF);
  crtc(0x09, machine().vga().crtc(0x09) & ~0x40);
  crtc(0x07, machine().vga().crtc(0x07) | 0x10);
  // The row offset counts in words: 0x3C = 60 words are the 120 bytes of kRow.
  crtc(0x13, 0x3C);
  viewState.videoMemory = extender::allocSelector();
  extender::setSelectorBase(viewState.videoMemory, 0xA0000);
  if (!extender::allocHighMemory(kPageBufferBytes, viewState.pageBuffer)) ADD_FAILURE() << "no PageBuffer";
  prepareBackground();
  // Selects write mode 2, in which the low four bits of a written byte are the colour for the four
  // planes.
  cpu::out16(vga::kGraphicsIndex, 0x0205);
  drawHeaderPicture();
  if (frameClockRunning) {
    extender::setIrqHandler(0, timerInterrupt);
    calibrateSplit();
    measureFramePeriod();
  }
}

PageBench::~PageBench() = default;

// Bit 7 is the leftmost pixel of a byte, and plane p supplies bit p of the colour. The address
// wraps at 64 KB.
uint8_t PageBench::videoPixel(uint32_t row, uint32_t x) const {
  uint16_t a = static_cast<uint16_t>(kRow * row + x / 8);
  int bit = 7 - static_cast<int>(x % 8);
  uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= static_cast<uint8_t>(((bare->machine.vga().plane(p, a) >> bit) & 1) << p);
  return c;
}

uint8_t PageBench::bufferByte(uint32_t offset) const {
  return *bare->machine.memory().at(viewState.pageBuffer + offset, 1);
}

// Runs one drawing on a fresh bench, with video spans on or off, and records all that could
// differ: pixels, latches, time, frame count and frames. The callback is in place before the bench
// is built, so frames ending during its set-up are hashed too.
DrawnOutcome drawnOnPageBench(bool spans, uint32_t seed, const std::function<void()>& draw) {
  auto hash = std::make_shared<uint64_t>(0xcbf29ce484222325ull);
  HeadlessOptions o;
  o.wantPixels = [](uint64_t) { return true; };
  o.onFrame = [hash](const FrameImage& f, TimePs at) {
    *hash = (*hash ^ static_cast<uint64_t>(at)) * 0x100000001b3ull;
    for (uint32_t px : f.rgb) *hash = (*hash ^ px) * 0x100000001b3ull;
  };
  PageBench bench(true, syntheticImage(), o);
  bench.machine().setVideoSpans(spans);
  bench.scribbleVideo(seed);
  draw();
  DrawnOutcome out{bench.videoColours(), {}, bench.machine().now(), bench.machine().vga().frames(), *hash};
  for (int p = 0; p < 4; ++p) out.latches[static_cast<size_t>(p)] = bench.machine().vga().latch(p);
  return out;
}

// The minimum frame count makes sure that the drawing lasted long enough for the frame hash to
// mean something. Testing one side is enough, as the counts were compared just before.
void expectSameDrawing(const DrawnOutcome& spans, const DrawnOutcome& bytes, uint64_t framesAtLeast) {
  EXPECT_TRUE(spans.colours == bytes.colours);
  EXPECT_EQ(spans.latches, bytes.latches);
  EXPECT_EQ(spans.now, bytes.now);
  EXPECT_EQ(spans.frames, bytes.frames);
  EXPECT_EQ(spans.frameHash, bytes.frameHash);
  EXPECT_GE(bytes.frames, framesAtLeast) << "frames end while drawing";
}

// Covers all 64 KB of each plane, shown or not, so writes outside the visible screen are noticed
// as well. Pixel px of byte a is at 8 x a + px.
std::vector<uint8_t> PageBench::videoColours() const {
  std::vector<uint8_t> out(65'536 * 8, 0);
  for (uint32_t a = 0; a < 65'536; ++a) {
    uint8_t planes[4];
    for (int p = 0; p < 4; ++p) planes[p] = bare->machine.vga().plane(p, static_cast<uint16_t>(a));
    for (uint32_t px = 0; px < 8; ++px) {
      uint8_t c = 0;
      for (int p = 0; p < 4; ++p) c |= static_cast<uint8_t>(((planes[p] >> (7 - px)) & 1) << p);
      out[8 * a + px] = c;
    }
  }
  return out;
}

// Gives video memory known, uneven content, so drawing that should keep or overwrite old pixels
// can be told apart. The seed is multiplied by p + 1 to make the planes differ; with seed 0 they
// would all be equal.
void PageBench::scribbleVideo(uint32_t seed) {
  cpu::out16(vga::kGraphicsIndex, 0x0005);  // write mode 0
  cpu::out16(vga::kGraphicsIndex, 0xFF08);
  for (int p = 0; p < 4; ++p) {
    cpu::out16(vga::kSequencerIndex, static_cast<uint16_t>(0x02 | (1 << p) << 8));
    for (uint32_t a = 0; a < 65'536; ++a)
      extender::write8(viewState.videoMemory, a, static_cast<uint8_t>((a * 2'654'435'761u + seed * (p + 1)) >> 13));
  }
  // Puts back all four planes and write mode 2, as the constructor left them for the drawing
  // routines.
  cpu::out16(vga::kSequencerIndex, 0x0F02);
  cpu::out16(vga::kGraphicsIndex, 0x0205);
}

// The options must be complete before this call, since the backend is built from them here. The
// program points into image, which has to stay alive during the run.
void runWithImage(MagazineRun& run, const std::vector<uint8_t>& image) {
  run.backend = std::make_unique<HeadlessBackend>(run.options);
  run.machine = std::make_unique<Machine>(run.config, *run.backend);
  Program program{reloadProgramData, startUp, image.data(), static_cast<uint32_t>(image.size())};
  run.outcome = runProgram(*run.machine, program);
}

Tour::Tour() : frame(kMainMenuUpBy), script(kKeysIntoMagazine) {}

// Writes the key at the current frame, then moves on by at least four frames however small
// settleFrames is.
void Tour::tap(const std::string& key, uint64_t settleFrames) {
  script += " " + std::to_string(frame) + ":" + key;
  frame += std::max<uint64_t>(settleFrames, 4);
}

void Tour::hold(const std::string& key, uint64_t heldFrames, uint64_t settleFrames) {
  script += " " + std::to_string(frame) + ":" + key + ":press";
  script += " " + std::to_string(frame + heldFrames) + ":" + key + ":release";
  frame += heldFrames + settleFrames;
}

// Looks at the last frame before the next key: a tap at 500 with 30 frames to settle leaves frame
// at 530, and the check falls on 529. Call it after the key whose result it describes.
void Tour::expect(const RestScreen& screen, const std::string& name) { checks.push_back({frame - 1, screen, name}); }

namespace {
// The view record at rest on `s`: the fields that say what is shown, and the invariants.
std::string restStateProblems(const RestScreen& s) {
  std::string out;
  auto want = [&](bool ok, const std::string& what) {
    if (!ok) out += " " + what + ";";
  };
  const ViewState& v = viewState;
  // The limits are the last rows of 5 menu items, 14 charts, 8 adverts and 5 messages.
  want(v.menuItem <= 4 && v.chartsRow <= 13 && v.advertsRow <= 7 && v.messagesRow <= 4, "a cursor is out of its list");
  want(v.turnPos <= v.lastTurn || v.lastTurn < 0, "turnPos is past lastTurn");
  if (s.kind == RestScreen::Kind::Viewer) {
    int perTurn = v.pageLayout == 0 ? 20 : 40;
    want(v.splitValue == v.turnPos * perTurn, "splitValue is not turnPos x " + std::to_string(perTurn));
    want(v.videoX == 2 * v.splitValue, "videoX is not twice splitValue");
    want(v.turnPos == s.turnPos, "turnPos is " + std::to_string(v.turnPos));
    want(v.pageLayout == s.layout, "pageLayout is " + std::to_string(v.pageLayout));
    want(v.firstPage == s.firstPage, "firstPage is " + std::to_string(v.firstPage));
    want(v.lastTurn == s.lastTurn, "lastTurn is " + std::to_string(v.lastTurn));
  } else {
    want(v.splitValue == 60 && v.turnPos == 0, "splitValue is not 60 with turnPos 0");
    if (s.kind == RestScreen::Kind::MainMenu) want(v.menuItem == s.menuItem, "menuItem is " + std::to_string(v.menuItem));
    if (s.kind == RestScreen::Kind::List) {
      int row = s.list == 1 ? v.chartsRow : (s.list == 2 ? v.advertsRow : v.messagesRow);
      want(row == s.row, "the cursor row is " + std::to_string(row));
    }
  }
  return out;
}
}  // namespace

void runTour(MagazineRun& run, const Tour& tour, const std::vector<uint8_t>& image) {
  run.config = makeRunConfig(true);
  // Two frames past the script's end, so that a check on its last frame is still reached.
  run.options.frames = tour.frame + 2;
  run.options.keys = keys(tour.script);
  auto checks = std::make_shared<std::map<uint64_t, Tour::Check>>();
  // Checks are keyed by frame, so a second expectation without a key in between replaces the
  // first.
  for (const Tour::Check& c : tour.checks) (*checks)[c.frame] = c;
  run.options.wantPixels = [checks](uint64_t n) { return checks->count(n) > 0; };
  // The caller's own hook is kept and called first; its wantPixels, frames and keys are replaced.
  auto extra = run.options.onFrame;
  const uint8_t* img = image.data();
  auto reached = std::make_shared<size_t>(0);
  auto unsplit = std::make_shared<std::vector<uint64_t>>();
  std::array<uint8_t, 48> colours = palette(img);
  run.options.onFrame = [checks, extra, img, reached, unsplit, colours](const FrameImage& f, TimePs at) {
    if (extra) extra(f, at);
    // Every frame shown in the page colours (the page area not faded) has its split on line 139.
    std::array<uint8_t, 3> ink = currentMachine().vga().dac(0x3F), paper = currentMachine().vga().dac(0x3A);
    // DAC 0x3F and 0x3A are colours 15 and 10, text ink and a background colour. Both must have
    // their full values, or the page is still fading and the split is not judged.
    bool lit = ink == std::array<uint8_t, 3>{colours[45], colours[46], colours[47]} &&
               paper == std::array<uint8_t, 3>{colours[30], colours[31], colours[32]};
    if (f.number >= kMainMenuUpBy && f.mode == 0x12 && lit &&
        (f.lineStart[139] != 120 * 139 || f.lineStart[140] != 120 * 139 + 2u * viewState.splitValue))
      unsplit->push_back(f.number);
    auto it = checks->find(f.number);
    if (it == checks->end()) return;
    ++*reached;
    const Tour::Check& c = it->second;
    std::string name = "rest " + std::to_string(std::distance(checks->begin(), it)) + " (" + c.name + ")";
    std::string problems = restStateProblems(c.screen);
    EXPECT_TRUE(problems.empty()) << name << " at frame " << f.number << ":" << problems;
    EXPECT_TRUE(f.lineStart == expectedLineStarts(restSplitValue(c.screen)))
        << name << " at frame " << f.number << ": the lines do not start as the split at line 139 puts them";
    std::string file = c.name;
    for (char& ch : file)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    // Characters other than letters and digits became underscores, which keeps the check's name
    // usable as a file name.
    ScreenCheck check = checkFrame(f, expectedIndices(img, c.screen), img, file);
    EXPECT_TRUE(check.ok) << name << ": " << check.message;
  };
  runWithImage(run, image);
  EXPECT_EQ(run.outcome.how, RunOutcome::How::Ended) << run.outcome.message;
  // Without this a run that stopped early would pass, because checks that were not reached report
  // nothing.
  EXPECT_EQ(*reached, checks->size()) << "rest states reached";
  EXPECT_TRUE(unsplit->empty()) << unsplit->size() << " lit frames without their split on line 139, the first "
                                << (unsplit->empty() ? 0 : unsplit->front());
}

}  // namespace pagemodel
