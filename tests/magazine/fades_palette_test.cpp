// The palette fades, frame by frame on a machine with the frame clock running: what the DAC shows
// in every frame of a fade, how many frames it takes, and which registers it never touches.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "magazine/changes/fades.h"
#include "magazine/load_image.h"
#include "machine/cpu.h"
#include "machine/ports.h"
#include "tests/support/page_model.h"
#include "magazine/timing/frame_clock.h"

using namespace pagemodel;

namespace {
constexpr uint8_t kDacOf[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
using Colours = std::array<uint8_t, 48>;

// The sixteen colours as the DAC shows them at each finished frame. A step's colours are written
// right after its frame's split, so the frame that ends next is the first to show them all.
struct DacLog {
  std::vector<Colours> frames;
};

struct FadeBench {
  explicit FadeBench(const Colours& palette) : log(std::make_shared<DacLog>()) {
    std::vector<uint8_t> img = syntheticImage();
    std::copy(palette.begin(), palette.end(), img.begin() + image::kMagazinePalette);
    HeadlessOptions options;
    options.onFrame = [log = log](const FrameImage&, TimePs) {
      Colours c;
      for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) c[3 * i + k] = currentMachine().vga().dac(kDacOf[i])[k];
      log->frames.push_back(c);
    };
    bench = std::make_unique<PageBench>(true, std::move(img), std::move(options));
    waitFrame();
    log->frames.clear();
  }
  std::shared_ptr<DacLog> log;
  std::unique_ptr<PageBench> bench;
};

void setDac(int colour, uint8_t r, uint8_t g, uint8_t b) {
  cpu::out8(vga::kDacWriteIndex, kDacOf[colour]);
  cpu::out8(vga::kDacData, r);
  cpu::out8(vga::kDacData, g);
  cpu::out8(vga::kDacData, b);
}

// The steps of each fade, written on their own.
uint8_t lowered(uint8_t v) { return v > 5 ? v - 5 : (v >= 2 ? 1 : v); }
uint8_t raised(uint8_t w, uint8_t t, uint8_t by) { return static_cast<uint8_t>(std::min<int>(t, w + by)); }

// A palette whose page colours hold the edge values of the steps.
Colours edgePalette() {
  Colours p = {0,  0,  0,  5,  8,  15, 9,  12, 24, 16, 18, 32, 22, 27, 36, 37,
               36, 45, 47, 49, 54, 13, 0,  9,  22, 1,  10, 32, 0,  11, 0,  1,
               2,  3,  4,  5,  6,  7,  59, 63, 62, 61, 19, 6,  36, 56, 55, 59};
  return p;
}
}  // namespace

TEST(FadesPalette, FadeOutLowersThePageColoursFor13FramesAndStopsAt1) {
  Colours palette = edgePalette();
  FadeBench f(palette);
  for (int c = 0; c < 10; ++c) setDac(c, 63, static_cast<uint8_t>(c), 33);  // what the fade must not touch
  uint64_t start = f.bench->machine().framesShown();
  fadeOut();
  EXPECT_EQ(f.bench->machine().framesShown() - start, 13u);
  waitFrame();
  ASSERT_EQ(f.log->frames.size(), 14u);
  Colours want = palette;
  for (int step = 1; step <= 13; ++step) {
    for (auto& v : want) v = lowered(v);
    for (int i = 30; i < 48; ++i)
      EXPECT_EQ(f.log->frames[step][i], want[i]) << "step " << step << " colour " << i / 3;
    for (int c = 0; c < 10; ++c)
      EXPECT_EQ(f.log->frames[step][3 * c], 63) << "colour " << c << " written at step " << step;
  }
  // Non-zero components end at 1, zero ones stay 0.
  for (int i = 30; i < 48; ++i) EXPECT_EQ(f.log->frames.back()[i], palette[i] == 0 ? 0 : 1) << i;
}

TEST(FadesPalette, FadeOutAlwaysStartsFromTheFullPalette) {
  Colours palette = edgePalette();
  FadeBench f(palette);
  fadeOut();
  f.log->frames.clear();
  fadeOut();  // the page area is dark already: the first step jumps back up
  for (int i = 30; i < 48; ++i) EXPECT_EQ(f.log->frames.at(1)[i], lowered(palette[i])) << i;
}

TEST(FadesPalette, FadeInRaisesBy5AndLandsOnThePalette) {
  Colours palette = edgePalette();
  FadeBench f(palette);
  fadeOut();
  for (int c = 0; c < 10; ++c) setDac(c, 1, 2, static_cast<uint8_t>(c));
  f.log->frames.clear();
  uint64_t start = f.bench->machine().framesShown();
  fadeIn();
  EXPECT_EQ(f.bench->machine().framesShown() - start, 13u);
  waitFrame();
  ASSERT_EQ(f.log->frames.size(), 14u);
  Colours want{};
  for (int step = 1; step <= 13; ++step) {
    for (int i = 0; i < 48; ++i) want[i] = raised(want[i], palette[i], 5);
    for (int i = 30; i < 48; ++i) EXPECT_EQ(f.log->frames[step][i], want[i]) << "step " << step << " byte " << i;
    for (int c = 0; c < 10; ++c) EXPECT_EQ(f.log->frames[step][3 * c + 2], c) << "colour " << c;
  }
  for (int i = 30; i < 48; ++i) EXPECT_EQ(f.log->frames.back()[i], palette[i]);
}

TEST(FadesPalette, TheFirstFadeInBringsAllSixteenColoursUpOver32Frames) {
  Colours palette = edgePalette();
  FadeBench f(palette);
  uint64_t start = f.bench->machine().framesShown();
  fadeInFirst();
  EXPECT_EQ(f.bench->machine().framesShown() - start, 32u);
  waitFrame();
  ASSERT_EQ(f.log->frames.size(), 33u);
  EXPECT_EQ(f.log->frames[0], Colours{}) << "black before the first step";
  Colours want{};
  for (int step = 1; step <= 32; ++step) {
    for (int i = 0; i < 48; ++i) want[i] = raised(want[i], palette[i], 2);
    EXPECT_EQ(f.log->frames[step], want) << "step " << step;
  }
  // 59 is reached at step 30 and written again at steps 31 and 32; 63 only at the last step.
  EXPECT_EQ(f.log->frames[29][47], 58);
  for (int step : {30, 31, 32}) EXPECT_EQ(f.log->frames[step][47], 59) << step;
  EXPECT_EQ(f.log->frames[31][39], 62);
  EXPECT_EQ(f.log->frames[32][39], 63);
}

// Every colour of every step goes out as its own index write followed by red, green and blue:
// nothing relies on the DAC index moving on by itself after a blue write.
TEST(FadesPalette, EachColourOfEachStepHasItsOwnIndexWrite) {
  struct Case {
    const char* name;
    void (*fade)();
    int steps, firstColour;
  };
  const Case cases[] = {{"fadeOut", fadeOut, 13, 10}, {"fadeIn", fadeIn, 13, 10}, {"fadeInFirst", fadeInFirst, 32, 0}};
  for (const Case& c : cases) {
    FadeBench f(edgePalette());
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    f.bench->machine().observePortWrites([&writes](uint16_t port, uint8_t value) {
      if (port >= vga::kDacReadIndex && port <= vga::kDacData) writes.emplace_back(port, value);
    });
    c.fade();
    f.bench->machine().observePortWrites(nullptr);
    const size_t perStep = 4 * static_cast<size_t>(16 - c.firstColour);
    ASSERT_EQ(writes.size(), perStep * static_cast<size_t>(c.steps)) << c.name;
    for (size_t i = 0; i < writes.size(); ++i) {
      int colour = c.firstColour + static_cast<int>(i % perStep / 4);
      if (i % 4 == 0) {
        EXPECT_EQ(writes[i], std::make_pair(vga::kDacWriteIndex, kDacOf[colour])) << c.name << " write " << i;
      } else {
        EXPECT_EQ(writes[i].first, vga::kDacData) << c.name << " write " << i << " (colour " << colour << ")";
      }
    }
  }
}
