// The GF1 model's registers and working state, shared by the card's register file (gf1.cpp) and its
// voice engine (gf1_mixer.cpp). Nobody outside the card's own files includes this.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "machine/gf1.h"
#include "machine/time.h"

class Scheduler;
class Pic;

namespace gf1 {
constexpr int kVoices = 32;
constexpr uint32_t kDramBytes = 1u << 20;         // 1 MB fitted: four 256 KB banks
constexpr uint32_t kAddressMask = kDramBytes - 1;
constexpr int kFractionBits = 9;                  // a voice position is address << 9 | fraction
constexpr uint32_t kPositionMask = (kDramBytes << kFractionBits) - 1;
constexpr int64_t kVoiceSlotsPerSecond = 617'400; // one voice served every 1.619695497 us
constexpr int kMinActiveVoices = 14;

// Voice control (00h, read 80h) and volume control (0Dh, read 8Dh) bits.
constexpr uint8_t kStopped = 0x01;      // status: the wave (or ramp) is not moving
constexpr uint8_t kStop = 0x02;         // write 1: stop it
constexpr uint8_t kSixteenBit = 0x04;   // voice control: 16-bit samples
constexpr uint8_t kRollover = 0x04;     // volume control: the wave passes its end, IRQ only
constexpr uint8_t kLoop = 0x08;
constexpr uint8_t kBidirectional = 0x10;
constexpr uint8_t kIrqEnable = 0x20;
constexpr uint8_t kDecreasing = 0x40;
constexpr uint8_t kIrqPending = 0x80;

// Reset register 4Ch.
constexpr uint8_t kRun = 0x01;
constexpr uint8_t kDacEnable = 0x02;
constexpr uint8_t kMasterIrqEnable = 0x04;

// Mix control (B+0).
constexpr uint8_t kLineOutDisabled = 0x02;
constexpr uint8_t kLatchesEnabled = 0x08;
constexpr uint8_t kSelectIrqLatch = 0x40;

struct Voice {
  uint8_t control = kStopped | kStop;        // 00h
  uint16_t frequency = 0;                    // 01h: bits 15-1 advance per frame in 1/512 samples
  uint32_t start = 0;                        // 02h/03h: address << 9 | 4-bit fraction in bits 8-5
  uint32_t end = 0;                          // 04h/05h, the same form
  uint32_t position = 0;                     // 0Ah/0Bh: address << 9 | 9-bit fraction
  uint8_t rampRate = 0;                      // 06h: bits 5-0 increment, bits 7-6 divider 1/8/64/512
  uint8_t rampStart = 0;                     // 07h: upper 8 bits of the lower bound's level
  uint8_t rampEnd = 0;                       // 08h: upper 8 bits of the upper bound's level
  uint16_t level = 0;                        // 09h bits 15-4: logarithmic volume 0-4095
  uint8_t pan = 7;                           // 0Ch: 0 left .. 15 right
  uint8_t volumeControl = kStopped | kStop;  // 0Dh
  uint32_t rampCountdownFrames = 1;          // frames until the ramp's next step

  bool playing() const { return !(control & (kStopped | kStop)); }
  bool ramping() const { return !(volumeControl & (kStopped | kStop)); }
};

// One of the two timers (timer 1: global 46h, timer 2: global 47h).
struct Timer {
  uint8_t count = 0;            // 46h/47h as written; takes effect at the next reload
  bool running = false;         // started through B+8/B+9
  uint8_t countInForce = 0;     // the count of the period now running
  TimePs anchorPs = 0;          // when the periods counted by periodsSinceAnchor began
  int64_t periodsSinceAnchor = 0;
  TimePs nextOverflowPs = kNever;
  bool expired = false;         // B+8 status flag
  bool pending = false;         // IRQ status (B+6 bits 2/3): cleared by taking its 45h enable away
  bool acknowledging = false;   // its enable was taken away while pending and not yet given back
  TimePs raisedPs = 0;          // when the status now pending (or last pending) was set
  TimePs acknowledgedPs = kNever;  // when the last acknowledgement gave the enable back
  int owedPeriods = 0;          // periods that ended while it was held off or too soon, still to come
  TimePs releasePs = kNever;    // when the next owed period may set the status
  uint64_t raised = 0;          // how many times the status was set (tests and traces)
};

enum class LatchSelect : uint8_t { None, Dma, Irq };
}  // namespace gf1

struct Gf1::State {
  State(Scheduler& e, Pic& p) : events(e), pic(p), dram(gf1::kDramBytes, 0) {}
  Scheduler& events;
  Pic& pic;

  // Jumpers.
  bool present = false;
  uint16_t base = 0x220;

  // Register file access.
  uint8_t voiceSelect = 0;     // B+102h
  uint8_t registerSelect = 0;  // B+103h
  uint8_t dataLow = 0;         // B+104h as last written: the low byte of the next 16-bit write

  // Board logic.
  uint8_t mixControl = 0x0B;
  gf1::LatchSelect latchSelect = gf1::LatchSelect::None;  // what the very next B+0Bh write programs
  uint8_t irqLatch = 0;
  uint8_t dmaLatch = 0;
  int drivenIrq = -1;  // the 8259 input the card holds high, or -1

  // Global registers.
  uint8_t reset = 0x00;             // 4Ch
  uint8_t activeVoicesField = 13;   // 0Eh bits 4-0: voices - 1
  uint8_t dmaControl = 0;           // 41h
  uint16_t dmaAddress = 0;          // 42h
  uint32_t dramAddress = 0;         // 43h (bits 15-0) and 44h (bits 19-16)
  uint8_t timerControl = 0;         // 45h
  uint8_t samplingFrequency = 0;    // 48h
  uint8_t samplingControl = 0;      // 49h
  uint8_t joystickTrim = 0;         // 4Bh
  uint8_t adlibIndex = 0;           // B+8 as written
  uint8_t timerMask = 0;            // B+9 bits 5 (timer 2) and 6 (timer 1)
  std::array<gf1::Timer, 2> timers{};
  bool voicesProgrammed = false;  // a voice was selected or written since the last acknowledgement
  bool voicesSilent = false;      // no active voice plays or ramps: found so, and no register written since but the DRAM address
  bool voiceIrqsEnabled = false;  // an active voice has its wave or ramp IRQ enabled: mixing can raise the line

  std::array<gf1::Voice, gf1::kVoices> voices{};
  std::vector<uint8_t> dram;

  // Output: frame k after the anchor is due at rateAnchorPs + k / rate.
  int activeVoices = gf1::kMinActiveVoices;
  TimePs rateAnchorPs = 0;
  int64_t framesSinceAnchor = 0;
  // Frame framesSinceAnchor + 1 is due at nextFramePs (not known while it is not past the anchor):
  // rateAnchorPs + ceil(k D / N) for frame k, D = 10^12 x active voices, N = 617,400, with
  // nextFrameResidue = that ceiling x N - k D, so the next frame's time needs no division.
  TimePs nextFramePs = 0;
  int64_t nextFrameResidue = 0;
  std::vector<int16_t> output;              // mixed, not yet taken
  std::vector<int16_t>* capture = nullptr;  // tests: a copy of everything mixed
  std::vector<int32_t> mix;                 // one batch's accumulators, left/right interleaved
};

namespace gf1 {
// The voice engine (gf1_mixer.cpp): renders `frames` output frames of every active voice into
// state.output, moving positions and ramps as the card does frame by frame. True when a voice or
// ramp IRQ became pending.
bool renderFrames(Gf1::State& s, int64_t frames);
// Level 0-4095 to linear gain in units of 2^-24 (the exponent/mantissa law).
int32_t gainOfLevel(int level);
// Pan attenuation in level units for one side: left uses panAttenuation(p), right (15 - p).
int panAttenuation(int pan);
}  // namespace gf1
