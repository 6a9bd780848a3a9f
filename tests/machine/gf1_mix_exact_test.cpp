// The card's output, bit for bit, against the card served the plain way: every active voice, one
// output frame at a time, gives the interpolated sample at its position scaled by its volume and
// pan, then moves its position (meeting its end or start: loop, turn, pass on or stop) and its
// volume ramp. The card mixes in runs between register accesses, whatever their spacing; each case
// is caught up at spans drawn from a range (a frame or less, about a millisecond, longer than a
// batch) and must give the same frames, the same IRQ sources at every access and the same voice
// registers at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/gf1.h"
#include "machine/pic.h"
#include "machine/ports.h"
#include "machine/scheduler.h"

namespace {
constexpr uint16_t kBase = 0x220;
constexpr uint32_t kMemory = 1u << 20;
constexpr uint32_t kPositionMask = (kMemory << 9) - 1;
// What is taken off a voice's level for its pan: the left side uses entry pan, the right side
// entry 15 - pan. Pan 0 leaves the left at full level and takes 4095 off the right, which silences
// it; pan 7 takes off 116 and 141.
constexpr int kPanLaw[16] = {0, 13, 26, 41, 57, 75, 94, 116, 141, 169, 203, 244, 297, 372, 500, 4095};

// --- the plain way ----------------------------------------------------------------------------------
struct PlainVoice {
  // Bits of control: 01h stopped, 02h stop, 04h 16-bit samples, 08h loop, 10h turn at the bounds,
  // 20h IRQ wanted, 40h downwards, 80h IRQ pending. volumeControl uses the same bits for the ramp,
  // except 04h, which lets the voice pass its end.
  uint8_t control = 0x03, volumeControl = 0x03;
  uint16_t frequency = 0;
  // In 1/512 of a sample, and signed, so that a position may run past a bound or below zero until
  // meetBoundary puts it back.
  int64_t start = 0, end = 0, position = 0;
  uint8_t rate = 0, rampStart = 0, rampEnd = 0, pan = 7;
  int level = 0;
  uint32_t countdown = 1;
  bool playing() const { return !(control & 0x03); }
  bool ramping() const { return !(volumeControl & 0x03); }
};

// The top two bits of the rate choose a step every 1, 8, 64 or 512 frames; the low six are the
// step's size. Rate 45h moves the level by 5 every 8 frames.
uint32_t divider(uint8_t rate) { return 1u << (3 * (rate >> 6)); }

// Treats the level as a small floating-point number: high 4 bits exponent, low 8 mantissa with a
// hidden 256. F00h gives 256 << 15 = 2^23 and E00h half that. Zero and below give exact silence,
// since the pan law can take the level under zero.
int64_t gainOf(int level) {
  if (level <= 0) return 0;
  level = std::min(level, 4095);
  return static_cast<int64_t>(256 + (level & 0xFF)) << (level >> 8);
}

struct PlainCard {
  std::vector<uint8_t> memory = std::vector<uint8_t>(kMemory, 0);
  std::array<PlainVoice, 32> voices{};
  int active = 14;
  bool running = true, dac = true, lineOut = true;
  std::vector<int16_t> out;

  // Returns the interpolated sample times 512, which keeps the fraction in whole numbers: between
  // 10 and 20 at fraction 128 it gives 5120 + 10 x 128 = 6400, or 12.5 x 512.
  int64_t sampleAt(const PlainVoice& v) const {
    uint32_t a = static_cast<uint32_t>(v.position >> 9) & (kMemory - 1);
    int64_t frac = v.position & 511;
    int64_t s0, s1;
    if (v.control & 0x04) {  // 16-bit samples, counted inside their 256 KB bank
      auto word = [&](uint32_t x) {
        // The two bank bits stay and the low 17 are doubled: sample 1800h lies at byte 3000h. The
        // sample after 1FFFFh is read at byte 0, the start of its own bank.
        uint32_t b = (x & 0xC0000) | ((x & 0x1FFFF) << 1);
        return static_cast<int64_t>(static_cast<int16_t>(memory[b] | (memory[b + 1] << 8)));
      };
      s0 = word(a);
      s1 = word(a + 1);
    } else {
      s0 = static_cast<int8_t>(memory[a]);
      s1 = static_cast<int8_t>(memory[(a + 1) & (kMemory - 1)]);
    }
    return s0 * 512 + (s1 - s0) * frac;
  }

  // Called once the position is on or past the bound in its direction. The IRQ flag is raised
  // first, whichever way the voice then goes on.
  static void meetBoundary(PlainVoice& v) {
    if (v.control & 0x20) v.control |= 0x80;
    bool down = v.control & 0x40;
    if (v.control & 0x08) {
      // The overshoot is carried over, so a loop keeps its pitch. It is folded back just once:
      // with steps of 11.75 samples in a loop of 6, the second pass lands 11.5 past the start,
      // beyond the end, and the next frame meets the bound again.
      int64_t over = down ? v.start - v.position : v.position - v.end;
      if (v.control & 0x10) {
        v.control ^= 0x40;
        v.position = down ? v.start + over : v.end - over;
      } else {
        v.position = down ? v.end - over : v.start + over;
      }
    } else if (!(v.volumeControl & 0x04)) {
      // The voice stops right on its bound. With 04h set in volumeControl neither branch is taken:
      // the position goes on, and each later frame beyond the bound meets it again and can raise
      // the flag again.
      v.control |= 0x01;
      v.position = down ? v.start : v.end;
    }
    v.position &= kPositionMask;
  }

  static void rampStep(PlainVoice& v) {
    // The bounds are the high 8 bits of a 12-bit level, so rampEnd 80h stands for 800h.
    int inc = v.rate & 0x3F, lo = v.rampStart << 4, hi = v.rampEnd << 4;
    bool down = v.volumeControl & 0x40;
    int level = down ? v.level - inc : v.level + inc;
    // Only the bound ahead is tested, so a ramp started beyond it ends at once: from F00h going up
    // towards 800h, the first step sets 800h and stops.
    if (down ? level <= lo : level >= hi) {
      if (v.volumeControl & 0x20) v.volumeControl |= 0x80;
      int over = down ? lo - level : level - hi;
      if (v.volumeControl & 0x08) {
        if (v.volumeControl & 0x10) {
          v.volumeControl ^= 0x40;
          level = down ? lo + over : hi - over;
        } else {
          level = down ? hi - over : lo + over;
        }
      } else {
        level = down ? lo : hi;
        v.volumeControl |= 0x01;
      }
    }
    v.level = std::clamp(level, 0, 4095);
  }

  // Gives one stereo frame. Each voice is heard at its position and level before they move, and
  // the ramp steps after the position; changing that order would change the output.
  void frame() {
    int32_t left = 0, right = 0;
    for (int i = 0; running && i < active; ++i) {
      PlainVoice& v = voices[i];
      if (v.playing()) {
        int64_t s = sampleAt(v);
        // 16-bit samples have 8 bits more, hence 8 more to shift off. An 8-bit sample of 64 at
        // level F00h with no pan loss gives 2^15 x 2^23 >> 21 = 131,072, and 2048 after the final
        // >> 6.
        int shift = v.control & 0x04 ? 29 : 21;
        if (dac && lineOut) {
          // Shifted per voice before adding, so each voice is rounded on its own; shifting the sum
          // instead would differ in the low bits.
          left += static_cast<int32_t>((s * gainOf(v.level - kPanLaw[v.pan])) >> shift);
          right += static_cast<int32_t>((s * gainOf(v.level - kPanLaw[15 - v.pan])) >> shift);
        }
        // The lowest bit of the frequency does not count: 0400h is 512, one sample per frame, and
        // 0001h stands still.
        int64_t step = v.frequency >> 1;
        bool down = v.control & 0x40;
        v.position += down ? -step : step;
        if (down ? v.position <= v.start : v.position >= v.end) meetBoundary(v);
      }
      if (v.ramping() && --v.countdown == 0) {
        rampStep(v);
        v.countdown = divider(v.rate);
      }
    }
    out.push_back(static_cast<int16_t>(std::clamp(left >> 6, -32768, 32767)));
    out.push_back(static_cast<int16_t>(std::clamp(right >> 6, -32768, 32767)));
  }

  // Gives what a control register holds after a write: the pending flag stays only when bit 20h is
  // written with it, and the stop bit also sets the stopped bit. 80h gives 00h, A0h stays A0h and
  // 02h gives 03h.
  static uint8_t controlWritten(uint8_t value) {
    uint8_t v = value & 0x7F;
    if ((value & 0xA0) == 0xA0) v |= 0x80;
    if (value & 0x02) v |= 0x01;
    return v;
  }
  // A voice register written as a word (an 8-bit register takes the high byte).
  void write(int voice, uint8_t reg, uint16_t word) {
    PlainVoice& v = voices[voice];
    uint8_t b = static_cast<uint8_t>(word >> 8);
    switch (reg) {
      case 0x00: v.control = controlWritten(b); break;
      case 0x01: v.frequency = word; break;
      case 0x06:
        v.rate = b;
        // A faster rate cuts the wait short; a slower one waits out the count already begun. Rate
        // 3Fh written during a wait of 8 frames makes a running ramp step in the next frame.
        v.countdown = std::min(v.countdown, divider(b));
        break;
      case 0x07: v.rampStart = b; break;
      case 0x08: v.rampEnd = b; break;
      case 0x09: v.level = word >> 4; break;
      case 0x0C: v.pan = b & 15; break;
      case 0x0D: {
        bool was = v.ramping();
        v.volumeControl = controlWritten(b);
        // Only a ramp that was standing starts a fresh count; rewriting the control of a running
        // one leaves its timing alone.
        if (!was && v.ramping()) v.countdown = divider(v.rate);
        break;
      }
      default: ADD_FAILURE() << "the plain card takes no register " << int(reg) << " in a case's events";
    }
  }
  // Answers as a read of register 8Fh: the lowest-numbered voice with a flag is reported and both
  // its flags are cleared, so the call changes state. Bits 80h and 40h are low for a pending wave
  // or ramp IRQ: voice 5 with the wave flag alone gives 65h, and E0h means none.
  uint8_t irqSource() {
    for (int i = 0; i < active; ++i) {
      PlainVoice& v = voices[i];
      bool wave = v.control & 0x80, ramp = v.volumeControl & 0x80;
      if (!wave && !ramp) continue;
      v.control &= 0x7F;
      v.volumeControl &= 0x7F;
      return static_cast<uint8_t>(0x20 | i | (wave ? 0 : 0x80) | (ramp ? 0 : 0x40));
    }
    return 0xE0;
  }
};

// --- the cases --------------------------------------------------------------------------------------
// Addresses are sample addresses (16-bit voices: 16-bit sample numbers in their bank); start and
// end take a 4-bit fraction, the position a 9-bit one.
struct VoiceSpec {
  int voice = 0;
  uint8_t control = 0x08;
  uint16_t frequency = 0x0400;
  uint32_t start = 0, end = 0, position = 0;
  uint16_t positionFraction = 0;
  uint16_t level = 0xF00;
  uint8_t pan = 7;
  uint8_t rate = 0, rampStart = 0, rampEnd = 0, volumeControl = 0x03;
  uint8_t endFraction = 0;
};
struct Event {
  int64_t afterFrame;  // written at the first access by which at least this many frames are due
  int voice;           // -1: a global register (0: mix control); -2: sample memory, byte reg at address word
  // For voice -1 the test handles 00h, 4Ch (reset and DAC) and 8Fh (an extra read of the IRQ
  // source). For -2 this is the byte itself: {2000, -2, 0x7F, 0x0102} puts 7Fh at address 0102h.
  uint8_t reg;
  uint16_t word;
};
struct MixCase {
  const char* name;
  int activeVoices;
  std::vector<VoiceSpec> voices;
  std::vector<Event> events;
  int64_t frames = 6000;
};

// Each case's events must be in rising order of frame, as the test stops at the first one not yet
// due, and voice numbers must be below activeVoices, as no others are served. Samples should lie
// in the first 64 KB or the last 4 KB, the parts the test fills with its pattern.
const MixCase kCases[] = {
    {"ForwardLoopOfFiveSamples", 14, {{.frequency = 0x0400, .start = 0x100, .end = 0x105, .position = 0x100, .pan = 3}},
     {{2000, -2, 0x7F, 0x0102}, {2001, -2, 0x80, 0x0105}, {3500, -2, 0x00, 0x0100}}},
    {"LoopAtAFractionalStep", 14,
     {{.frequency = 0x0753, .start = 0x200, .end = 0x2C0, .position = 0x1F0, .positionFraction = 0x1AB, .pan = 11,
       .endFraction = 9}}},
    {"StepLongerThanTheLoop", 16, {{.frequency = 0x2F01, .start = 0x300, .end = 0x306, .position = 0x300}}},
    {"BidirectionalLoop", 16,
     {{.control = 0x18, .frequency = 0x0A11, .start = 0x400, .end = 0x480, .position = 0x410, .pan = 0},
      {.voice = 5, .control = 0x58, .frequency = 0x0331, .start = 0x500, .end = 0x590, .position = 0x580, .pan = 15}}},
    {"PlaysOnceAndStopsMidBlockWithItsIrq", 16,
     {{.control = 0x20, .frequency = 0x0E00, .start = 0x600, .end = 0x1200, .position = 0x600, .pan = 9},
      {.voice = 2, .control = 0x60, .frequency = 0x0500, .start = 0x700, .end = 0xF00, .position = 0xE00}}},
    {"IrqAtEveryLoopEnd", 14,
     {{.control = 0x28, .frequency = 0x0C00, .start = 0x800, .end = 0x840, .position = 0x800},
      {.voice = 13, .control = 0x38, .frequency = 0x0900, .start = 0x900, .end = 0x930, .position = 0x910}},
     {{1500, -1, 0x8F, 0}, {1501, -1, 0x8F, 0}}},
    {"RollsOverItsEndWithAnIrqEveryFrame", 14,
     {{.control = 0x20, .frequency = 0x0400, .start = 0xA00, .end = 0xA20, .position = 0xA00, .volumeControl = 0x07}},
     {{2000, 0, 0x00, 0x0300}}},
    {"RampToSilenceThenSilentWhileLooping", 16,
     {{.frequency = 0x0613, .start = 0xB00, .end = 0xB57, .position = 0xB00, .level = 0xE80, .rate = 0x3F, .rampStart = 0x00,
       .rampEnd = 0xF0, .volumeControl = 0x40},
      {.voice = 1, .frequency = 0x0400, .start = 0xC00, .end = 0xC40, .position = 0xC00, .level = 0x000}},
     {{3000, 0, 0x0D, 0x0000}, {4500, 0, 0x0D, 0x4000}}},
    {"SlowRampsAtEveryDivider", 20,
     {{.frequency = 0x0400, .start = 0xD00, .end = 0xD99, .position = 0xD00, .level = 0x400, .rate = 0x45, .rampStart = 0x30,
       .rampEnd = 0xE0, .volumeControl = 0x38},
      {.voice = 7, .frequency = 0x0451, .start = 0xE00, .end = 0xE77, .position = 0xE00, .level = 0x900, .rate = 0x81,
       .rampStart = 0x20, .rampEnd = 0xD0, .volumeControl = 0x68},
      {.voice = 19, .frequency = 0x0399, .start = 0xF00, .end = 0xF88, .position = 0xF00, .level = 0x800, .rate = 0xC2,
       .rampStart = 0x60, .rampEnd = 0x81, .volumeControl = 0x20},
      {.voice = 3, .frequency = 0x0400, .start = 0xD00, .end = 0xD99, .position = 0xD10, .level = 0x700, .rate = 0x3F,
       .rampStart = 0x10, .rampEnd = 0xF0, .volumeControl = 0x18}},
     {{2500, 0, 0x06, 0x3F00}}},
    {"RampStartedBeyondItsBound", 14,
     {{.frequency = 0x0400, .start = 0x1000, .end = 0x1040, .position = 0x1000, .level = 0xF00, .rate = 0x04, .rampStart = 0x10,
       .rampEnd = 0x80, .volumeControl = 0x00}}},
    {"SixteenBitVoices", 14,
     {{.control = 0x0C, .frequency = 0x0555, .start = 0x1800, .end = 0x1850, .position = 0x1800, .pan = 4},
      {.voice = 1, .control = 0x1C, .frequency = 0x0C01, .start = 0x1900, .end = 0x1980, .position = 0x1901, .pan = 12}}},
    {"LoudVoicesSaturate", 14,
     {{.frequency = 0x0400, .start = 0x2000, .end = 0x2010, .position = 0x2000, .level = 0xFFF, .pan = 0},
      {.voice = 1, .frequency = 0x0400, .start = 0x2000, .end = 0x2010, .position = 0x2000, .level = 0xFFF, .pan = 0},
      {.voice = 2, .frequency = 0x0400, .start = 0x2000, .end = 0x2010, .position = 0x2000, .level = 0xFFF, .pan = 0},
      {.voice = 3, .frequency = 0x0400, .start = 0x2000, .end = 0x2010, .position = 0x2000, .level = 0xFFF, .pan = 0},
      {.voice = 4, .frequency = 0x0400, .start = 0x2000, .end = 0x2010, .position = 0x2000, .level = 0xFF0, .pan = 7},
      {.voice = 5, .frequency = 0x0401, .start = 0x2000, .end = 0x2010, .position = 0x2008, .level = 0xFFF, .pan = 15}}},
    {"StoppedAndRestartedByItsControl", 16,
     {{.frequency = 0x0777, .start = 0x2100, .end = 0x2180, .position = 0x2100},
      {.voice = 4, .frequency = 0x0400, .start = 0x2200, .end = 0x2400, .position = 0x2200, .level = 0xC00}},
     {{1000, 0, 0x00, 0x0200}, {1001, 4, 0x09, 0x8000}, {2000, 0, 0x00, 0x0800}, {2600, 4, 0x0C, 0x0F00},
      {3000, 4, 0x01, 0x0201}}},
    {"DacOffAndLineOutOffWhileTheVoicesMove", 14,
     {{.frequency = 0x0400, .start = 0x2500, .end = 0x2540, .position = 0x2500, .rate = 0x3F, .rampStart = 0x00,
       .rampEnd = 0xF0, .volumeControl = 0x18}},
     {{1000, -1, 0x4C, 0x0100}, {2000, -1, 0x4C, 0x0300}, {3000, -1, 0x00, 0x000B}, {4000, -1, 0x00, 0x0009}}},
    {"StandingStillAndAtTheTopOfMemory", 14,
     {{.frequency = 0x0000, .start = 0x2600, .end = 0x2640, .position = 0x2610, .positionFraction = 0x0FF},
      {.voice = 1, .frequency = 0x0001, .start = 0x2600, .end = 0x2640, .position = 0x2640},
      {.voice = 2, .frequency = 0x0831, .start = 0xFFF80, .end = 0xFFFFF, .position = 0xFFF80, .endFraction = 15}}},
    {"ThirtyTwoVoices", 32,
     {{.voice = 0, .frequency = 0x0400, .start = 0x3000, .end = 0x3100, .position = 0x3000, .pan = 1},
      {.voice = 9, .frequency = 0x1101, .start = 0x3200, .end = 0x3280, .position = 0x3200, .pan = 14},
      {.voice = 17, .control = 0x18, .frequency = 0x0BBB, .start = 0x3300, .end = 0x3390, .position = 0x3300},
      {.voice = 31, .control = 0x20, .frequency = 0x0400, .start = 0x3400, .end = 0x3900, .position = 0x3400, .level = 0x0FF,
       .rate = 0x01, .rampStart = 0x00, .rampEnd = 0xFF, .volumeControl = 0x00}}},
};

// --- the card ---------------------------------------------------------------------------------------
struct Card {
  Scheduler events;
  Pic pic;
  // Built from the two members above, which therefore have to be declared first.
  Gf1 gf1{events, pic};
  TimePs now = 0;
  void out(uint16_t off, uint8_t v) { gf1.write8(static_cast<uint16_t>(kBase + off), v, now); }
  uint8_t in(uint16_t off) { return gf1.read8(static_cast<uint16_t>(kBase + off), now); }
  // An 8-bit register takes the high byte of the word, so 03h is written as 0300h.
  void word(uint8_t reg, uint16_t w) {
    out(gf1::port::kRegisterSelect, reg);
    gf1.write16(kBase + gf1::port::kDataLow, w, now);
  }
  uint16_t readWord(uint8_t reg) {
    out(gf1::port::kRegisterSelect, reg);
    return gf1.read16(kBase + gf1::port::kDataLow, now);
  }
  void poke(uint32_t a, uint8_t b) {
    word(gf1::reg::kDramAddressLow, static_cast<uint16_t>(a));
    word(gf1::reg::kDramAddressHigh, static_cast<uint16_t>((a >> 16) << 8));
    out(gf1::port::kDramData, b);
  }
};

struct SpanCase {
  const char* name;
  TimePs longestSpanPs;  // catch-ups come at spans drawn from 1 ps up to this
};
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }
// A frame takes voices / 617,400 s, 22.7 µs with 14 voices and 51.8 µs with 32, so the first kind
// of span brings at most two frames and often none. 40 ms brings about 1764 with 14 voices.
const SpanCase kSpans[] = {{"AFrameOrLess", 30 * kPsPerUs}, {"AboutAMillisecond", 2 * kPsPerMs}, {"LongerThanABatch", 40 * kPsPerMs}};

// The card caught up at each step, or driven only through its ports, most accesses ones that let
// the frames due wait.
struct Driving {
  const char* name;
  bool byCatchUp;
};
void PrintTo(const Driving& d, std::ostream* os) { *os << d.name; }
const Driving kDrivings[] = {{"CaughtUp", true}, {"ByItsPorts", false}};

class Gf1MixExact : public ::testing::TestWithParam<std::tuple<MixCase, SpanCase, Driving>> {};

TEST_P(Gf1MixExact, TheCardMixesWhatThePlainWayGives) {
  const auto& [mc, spans, driving] = GetParam();
  Card card;
  PlainCard plain;
  plain.active = mc.activeVoices;
  std::vector<int16_t> mixed;
  card.gf1.setJumpers(true, kBase);
  card.gf1.captureOutput(&mixed);
  // Reset is held and then lifted before the number of voices is set; bit 02h of the last write
  // turns the DAC on. 14 voices are written as C0h | 13 = CDh.
  card.word(gf1::reg::kReset, 0x0000);
  card.word(gf1::reg::kReset, 0x0100);
  card.word(gf1::reg::kActiveVoices, static_cast<uint16_t>((0xC0 | (mc.activeVoices - 1)) << 8));
  card.word(gf1::reg::kReset, 0x0300);
  card.out(gf1::port::kMixControl, 0x09);
  // Sample memory: a scrambled pattern over the part the cases use, and the top 4 KB.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, static_cast<uint8_t>(seed >> 16); };
  for (uint32_t a = 0; a < kMemory; a = a == 0x10000 - 1 ? kMemory - 0x1000 : a + 1) {
    uint8_t b = next();
    card.poke(a, b);
    plain.memory[a] = b;
  }
  for (const VoiceSpec& v : mc.voices) {
    uint32_t start = v.start << 9;
    // The 4-bit fraction fills the top of the 9-bit one: end 2C0h with fraction 9 is 58000h + 120h
    // = 58120h, written as 0005h and 8120h.
    uint32_t end = v.end << 9 | uint32_t{v.endFraction} << 5;
    uint32_t position = v.position << 9 | v.positionFraction;
    card.out(gf1::port::kVoiceSelect, static_cast<uint8_t>(v.voice));
    // The voice and its ramp are stopped while the registers change; the two controls are written
    // last, when everything they start from is in place.
    card.word(gf1::reg::kVoiceControl, 0x0300);
    card.word(gf1::reg::kVolumeControl, 0x0300);
    card.word(gf1::reg::kFrequency, v.frequency);
    card.word(gf1::reg::kLoopStartHigh, static_cast<uint16_t>(start >> 16));
    card.word(gf1::reg::kLoopStartLow, static_cast<uint16_t>(start));
    card.word(gf1::reg::kEndHigh, static_cast<uint16_t>(end >> 16));
    card.word(gf1::reg::kEndLow, static_cast<uint16_t>(end));
    card.word(gf1::reg::kPositionHigh, static_cast<uint16_t>(position >> 16));
    card.word(gf1::reg::kPositionLow, static_cast<uint16_t>(position));
    card.word(gf1::reg::kCurrentVolume, static_cast<uint16_t>(v.level << 4));
    card.word(gf1::reg::kPan, static_cast<uint16_t>(v.pan << 8));
    card.word(gf1::reg::kRampRate, static_cast<uint16_t>(v.rate << 8));
    card.word(gf1::reg::kRampStart, static_cast<uint16_t>(v.rampStart << 8));
    card.word(gf1::reg::kRampEnd, static_cast<uint16_t>(v.rampEnd << 8));
    card.word(gf1::reg::kVolumeControl, static_cast<uint16_t>(v.volumeControl << 8));
    card.word(gf1::reg::kVoiceControl, static_cast<uint16_t>(v.control << 8));
    PlainVoice& p = plain.voices[v.voice];
    p.frequency = v.frequency;
    p.start = start;
    p.end = end;
    p.position = position;
    p.level = v.level;
    p.pan = v.pan;
    p.rate = v.rate;
    p.rampStart = v.rampStart;
    p.rampEnd = v.rampEnd;
    p.volumeControl = PlainCard::controlWritten(v.volumeControl);
    p.countdown = p.ramping() ? divider(v.rate) : 1;
    p.control = PlainCard::controlWritten(v.control);
  }
  // Time is still 0, so no frame can have been due during the set-up, and both sides start from
  // the same state.
  ASSERT_TRUE(mixed.empty());

  uint64_t spanSeed = 777;
  size_t nextEvent = 0;
  int64_t accesses = 0;
  size_t checked = 0;
  auto due = [&] {  // frame k is due at k x voices / 617,400 s after the card started (set up at time 0)
    // 1 ms with 14 voices gives 44.1, so 44 frames are due. The product is taken in 128 bits
    // because picoseconds times 617,400 would leave 64 bits after about 15 s.
    return static_cast<int64_t>(static_cast<__int128>(card.now) * 617'400 / (kPsPerSecond * mc.activeVoices));
  };
  // The plain way up to the frames the card has mixed, which must be the same.
  auto compare = [&](int64_t accesses) {
    while (plain.out.size() < mixed.size()) plain.frame();
    ASSERT_EQ(mixed.size(), plain.out.size());
    auto differ = std::mismatch(mixed.begin() + static_cast<std::ptrdiff_t>(checked), mixed.end(),
                                plain.out.begin() + static_cast<std::ptrdiff_t>(checked));
    // A fatal assertion in a lambda leaves just the lambda, so a caller needs
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    ASSERT_TRUE(differ.first == mixed.end())
        << "frame " << (differ.first - mixed.begin()) / 2 << (((differ.first - mixed.begin()) & 1) ? " right" : " left") << ": "
        << *differ.first << " where the plain way gives " << *differ.second << " (access " << accesses << ")";
    checked = mixed.size();
  };
  while (static_cast<int64_t>(mixed.size() / 2) < mc.frames) {
    spanSeed = spanSeed * 6364136223846793005u + 1442695040888963407u;
    // At least 1 ps, so time moves at every access. The seeds are fixed, so a failure comes back
    // at the same access.
    card.now += 1 + static_cast<TimePs>((spanSeed >> 20) % static_cast<uint64_t>(spans.longestSpanPs));
    bool current = true;  // the card has mixed every frame due
    if (driving.byCatchUp) {
      card.gf1.catchUp(card.now);
    } else {
      // Accesses that leave the mix alone (the frames due may wait, unless an IRQ can rise).
      card.out(gf1::port::kRegisterSelect, 0x47);
      card.out(gf1::port::kVoiceSelect, static_cast<uint8_t>(accesses));
      if (accesses % 4 == 0) card.word(gf1::reg::kTimerControl, 0x0000);
      if (accesses % 3 == 0) card.in(gf1::port::kDramData);
      // From here due() is just an upper bound, unless a voice has bit 20h set in either of its
      // controls.
      current = false;
      // While a voice can raise the IRQ, no frame may wait: the line rises at the access after it.
      for (int i = 0; i < plain.active; ++i) current |= ((plain.voices[i].control | plain.voices[i].volumeControl) & 0x20) != 0;
    }
    int64_t frames = static_cast<int64_t>(mixed.size() / 2);
    ASSERT_LE(frames, due()) << "frames mixed by " << card.now << " ps";
    if (current) {
      ASSERT_EQ(frames, due()) << "frames mixed by " << card.now << " ps";
    }
    ASSERT_NO_FATAL_FAILURE(compare(accesses));
    // A change takes effect after the frames due when it is written: the write mixes them first.
    auto mixedFirst = [&] {
      // The order is write to the card, then this check, then the same change to the plain card.
      // By then the plain card has given all frames before the change; changing it first would put
      // the change into frames the card mixed without it.
      ASSERT_EQ(static_cast<int64_t>(mixed.size() / 2), due()) << "a change to what the card mixes mixes the frames due first";
      compare(accesses);
    };
    int64_t expected = due();  // events come when the frames due reach them
    // A long span can make several events due at one access; they are applied in order with no
    // frame between them.
    for (; nextEvent < mc.events.size() && mc.events[nextEvent].afterFrame <= expected; ++nextEvent) {
      const Event& e = mc.events[nextEvent];
      if (e.voice == -2) {  // a byte of sample memory
        card.poke(e.word, static_cast<uint8_t>(e.reg));
        ASSERT_NO_FATAL_FAILURE(mixedFirst());
        plain.memory[e.word] = static_cast<uint8_t>(e.reg);
      } else if (e.voice < 0) {
        if (e.reg == 0x00) {  // mix control, at the port
          card.out(gf1::port::kMixControl, static_cast<uint8_t>(e.word));
          ASSERT_NO_FATAL_FAILURE(mixedFirst());
          plain.lineOut = !(e.word & 0x02);
        } else if (e.reg == 0x4C) {
          card.word(gf1::reg::kReset, e.word);
          ASSERT_NO_FATAL_FAILURE(mixedFirst());
          // 0100h drops the DAC bit and keeps the card out of reset, so the voices run on unheard.
          plain.dac = (e.word >> 8) & 0x02;
        } else if (e.reg == 0x8F) {
          card.out(gf1::port::kRegisterSelect, 0x8F);
          // The read clears a voice's flags on both sides, so each read of 8Fh on the card needs
          // exactly one irqSource() call.
          ASSERT_EQ(card.in(gf1::port::kDataHigh), plain.irqSource()) << "a second read of 8Fh after " << mixed.size() / 2 << " frames";
        }
      } else {
        card.out(gf1::port::kVoiceSelect, static_cast<uint8_t>(e.voice));
        card.word(e.reg, e.word);
        ASSERT_NO_FATAL_FAILURE(mixedFirst());
        plain.write(e.voice, e.reg, e.word);
      }
    }
    // Now and then a read of a voice register, which must see every frame due mixed.
    if (!driving.byCatchUp && accesses % 9 == 0) {
      card.out(gf1::port::kVoiceSelect, 0);
      card.readWord(gf1::reg::kRead | gf1::reg::kCurrentVolume);
      ASSERT_NO_FATAL_FAILURE(mixedFirst());
    }
    frames = static_cast<int64_t>(mixed.size() / 2);
    // What a handler would see: the IRQ sources, one read of 8Fh, at every access.
    uint8_t status = card.in(gf1::port::kIrqStatus) & 0x60;
    // Compared before the read of 8Fh below, since that read clears flags. Wave flags show as 20h
    // and ramp flags as 40h.
    uint8_t plainStatus = 0;
    for (const PlainVoice& v : plain.voices) {
      if (v.control & 0x80) plainStatus |= 0x20;
      if (v.volumeControl & 0x80) plainStatus |= 0x40;
    }
    ASSERT_EQ(status, plainStatus) << "IRQ status after " << frames << " frames";
    card.out(gf1::port::kRegisterSelect, 0x8F);
    ASSERT_EQ(card.in(gf1::port::kDataHigh), plain.irqSource()) << "IRQ source after " << frames << " frames";
    ++accesses;
  }
  // In the port-driven runs frames may still be waiting; they are mixed here before the final
  // registers are compared.
  card.gf1.catchUp(card.now);
  ASSERT_NO_FATAL_FAILURE(compare(accesses));
  for (const VoiceSpec& v : mc.voices) {
    const PlainVoice& p = plain.voices[v.voice];
    card.out(gf1::port::kVoiceSelect, static_cast<uint8_t>(v.voice));
    // 13 bits from the high register and 16 from the low one make the 29 bits of kPositionMask.
    uint32_t position = static_cast<uint32_t>((card.readWord(gf1::reg::kRead | gf1::reg::kPositionHigh) & 0x1FFF) << 16 | card.readWord(gf1::reg::kRead | gf1::reg::kPositionLow));
    EXPECT_EQ(position, static_cast<uint32_t>(p.position)) << "voice " << v.voice;
    EXPECT_EQ(card.readWord(gf1::reg::kRead | gf1::reg::kCurrentVolume) >> 4, p.level) << "voice " << v.voice;
    EXPECT_EQ(card.readWord(gf1::reg::kRead | gf1::reg::kVoiceControl) >> 8, p.control) << "voice " << v.voice;
    EXPECT_EQ(card.readWord(gf1::reg::kRead | gf1::reg::kVolumeControl) >> 8, p.volumeControl) << "voice " << v.voice;
  }
  // The vector is declared after the card and so destroyed before it; this takes the pointer back
  // first.
  card.gf1.captureOutput(nullptr);
}

// Each case runs with each span and each way of driving, 16 x 3 x 2 = 96 tests, under names such
// as BidirectionalLoop_AFrameOrLess_ByItsPorts.
INSTANTIATE_TEST_SUITE_P(Cases, Gf1MixExact, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kSpans), ::testing::ValuesIn(kDrivings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
                                  std::get<2>(info.param).name;
                         });
}  // namespace
