// The GF1 synthesiser of the sound card, at the register level: the board's ports (mix control,
// IRQ status, the AdLib-style timer ports, the IRQ/DMA latch, the register file and the DRAM data
// port), the voice and global registers, 1 MB of sample memory, the two timers, the IRQ line and
// the output frame clock. The voices themselves are rendered in gf1_mixer.cpp.
// Follows docs/hardware.md section 9 (the card's SDK) and, where the documents are silent, section 10.
// Not modelled: DMA (41h is kept, nothing moves), sampling (48h/49h are kept), MIDI and its IRQ,
// the joystick, the AdLib registers other than the timer command 04h, line in and microphone,
// memory sizes other than 1 MB. Voice and ramp IRQs rise when the mixer reaches them (at the next
// card access or frame), not at their exact sample.
//
// Choices where the documents disagree (docs/hardware.md section 10):
// - The master IRQ enable (4Ch bit 2) gates the voice and ramp IRQs only, not the timers, as a
//   real card was seen to do (the player runs its timer with 4Ch = 03h).
// - Writing 4Ch with bit 0 = 0 holds the GF1 in reset; taking it out of reset clears bits 1-2, so
//   a write of 07h straight from reset gives 01h. A reset stops every voice and ramp, sets every
//   volume to 0 and pan to 7, clears the IRQ state, stops both timers, selects 14 voices and sets
//   mix control to 0Bh. The card is switched on in that state.
// - Active voices (0Eh): bits 4-0 are voices - 1; fewer than 14 count as 14. Reads of 8Eh give
//   bits 7-5 as 1.
// - Register reads give a 16-bit word; an 8-bit register sits in its high byte (read at B+105h),
//   as it is written through B+105h. A read's side effect (8Fh, 41h, 49h) happens on the access
//   that returns the register.
#include "machine/gf1.h"

#include <algorithm>
#include <cstddef>

#include "machine/pic.h"
#include "machine/ports.h"
#include "machine/private/gf1_state.h"
#include "machine/scheduler.h"

using namespace gf1;

namespace {

/* Timer 2 and the replay's time base.
   The fact (the card's SDK, timer control 45h and the timer counts 46h/47h): a timer counts up from
   its count to FFh in units of 320 us (timer 2; 80 us for timer 1) and interrupts on the overflow,
   so the count FDh the player loads gives a period of 960 us, about 1,042 interrupts a second, while
   the player's tempo arithmetic is built on 550 a second. The magazine also holds the card's IRQ off
   for half of every frame (masked from a little before the retrace until the raster split, about
   8.3 ms of 16.7), and on the hardware the periods that ended meanwhile collapsed into one request:
   the song's speed depended on what the program did.
   Here, a time base the replay can trust:
   - The card's timer clock is slowed so that FDh gives exactly 1/550 s: a unit of timer 2 is
     1/1650 s and a unit of timer 1 is 1/6600 s; every count keeps its proportion, (256 - count)
     units.
   - A period that ends while the status is still set (the request masked at the 8259, or taken but
     not yet acknowledged), or between the two 45h writes of an acknowledgement, is owed, and so is
     one that ends too soon after the last acknowledgement (below). Owed periods are not handed out
     together: each sets the status at the earliest time the spacing allows, so every period comes,
     late by at most what the holds cost, and the replay gets 550 interrupts a second on average.
   - Spacing: the status is set no sooner than 1/4 of a period after the last acknowledgement, and
     no sooner than 2/3 of a period (1.21 ms for FDh) when the voices were programmed since (a voice
     selected or a voice register written: the handler did the replay's card work). A volume ramp
     started there runs to its end before the next interrupt can act on the voice: a ramp from full
     volume down to silence at rate 3Fh takes 43 output frames, 1.1 ms at 16 voices. So the replay's
     voice pass never follows its silence pass closer than that, while the interrupts in between,
     which touch no voice, may follow one another closely enough to make up for the half frame the
     frame clock holds them off. (Spacing all of them 1.2 ms apart would leave room for eight an
     unmasked half frame where 9.2 are due: 480 a second.)
   - A hold of more than two frames (1/30 s: the start-up's measurements with interrupts disabled)
     counts once: its request is taken, the periods owed meanwhile are dropped, and the periods
     start afresh from its acknowledgement, as if the timer had been started then. No burst follows
     a long hold. Shorter holds keep their periods: a frame whose split is missed holds the IRQ for
     a frame and a half, and counting that once would put every later row 23 ms late.
   Deliberately unlike the hardware: the period of every count is 1.894 times the documented one,
   periods that end while held off for less than a frame are kept instead of collapsing, and the
   spacing rule has no counterpart on the card. */
constexpr int64_t kTimerUnitsPerSecond[2] = {6600, 1650};
constexpr int64_t kAfterNothingNum = 1, kAfterNothingDen = 4;  // of a period, after an acknowledgement
constexpr int64_t kAfterVoicesNum = 2, kAfterVoicesDen = 3;    // ... when the voices were programmed since
constexpr TimePs kLongHoldPs = kPsPerSecond / 30;
constexpr uint8_t kTimerEnable[2] = {0x04, 0x08};    // 45h
constexpr uint8_t kTimerStart[2] = {0x01, 0x02};     // B+9
constexpr uint8_t kTimerMaskBit[2] = {0x40, 0x20};   // B+9: the expired flag stays clear
constexpr uint8_t kTimerExpired[2] = {0x40, 0x20};   // B+8 read
constexpr uint8_t kTimerStatusBit[2] = {0x04, 0x08}; // B+6 read
constexpr uint8_t kClearExpired = 0x80;              // B+9

// Output still not taken after this many frames loses its oldest part (nobody is listening).
constexpr size_t kMaxPendingFrames = size_t{1} << 20;

// IRQ latch bits 2-0 to the 8259 input the card's line reaches. The bus's IRQ 2 pin is wired to
// IRQ 9 of the slave on an AT.
constexpr int kIrqOfLatchCode[8] = {-1, 9, 5, 3, 7, 11, 12, 15};

// A voice register as read (its number + 80h).
bool isVoiceRead(uint8_t r) { return r >= (reg::kRead | reg::kVoiceControl) && r <= (reg::kRead | reg::kVolumeControl); }

bool isSixteenBitRegister(uint8_t number) {
  uint8_t r = isVoiceRead(number) ? static_cast<uint8_t>(number - reg::kRead) : number;
  switch (r) {
    case reg::kFrequency: case reg::kLoopStartHigh: case reg::kLoopStartLow: case reg::kEndHigh: case reg::kEndLow:
    case reg::kCurrentVolume: case reg::kPositionHigh: case reg::kPositionLow: case reg::kDmaAddress:
    case reg::kDramAddressLow:
      return true;
    default:
      return false;
  }
}

// Accesses that leave alone all the mixing reads (the voices, sample memory, the active voices,
// the reset and mix-control bits) and read nothing it changes: while no active voice has an IRQ
// enabled (so mixing cannot raise the line), the frames due may wait for the next access that is
// not one of these, and are then mixed from the same state, to the same output.
// Test: Gf1MixExact.TheCardMixesWhatThePlainWayGives
bool registerWriteLeavesTheMix(uint8_t r) { return r > reg::kActiveVoices && r != reg::kReset; }
bool registerReadLeavesTheMix(uint8_t r) { return !isVoiceRead(r); }
bool writeLeavesTheMix(uint16_t off, uint8_t r) {
  switch (off) {
    case port::kVoiceSelect: case port::kRegisterSelect: case port::kDataLow: case port::kTimerCommand:
    case port::kTimerData: case port::kIrqDmaLatch:
      return true;
    case port::kDataHigh: return registerWriteLeavesTheMix(r);
    default: return false;  // mix control, sample memory
  }
}
bool voiceSounds(const Gf1::State& s) {
  for (int i = 0; i < s.activeVoices; ++i)
    if (s.voices[i].playing() || s.voices[i].ramping()) return true;
  return false;
}
bool readLeavesTheMix(uint16_t off, uint8_t r) {
  switch (off) {
    case port::kIrqStatus: case port::kTimerCommand: case port::kVoiceSelect: case port::kRegisterSelect:
    case port::kDramData:
      return true;
    case port::kDataLow: case port::kDataHigh: return registerReadLeavesTheMix(r);
    default: return true;  // nothing answers
  }
}

uint32_t withHigh(uint32_t address, uint16_t high) {
  return (address & 0xFFFF) | (static_cast<uint32_t>(high & 0x1FFF) << 16);
}
uint32_t withLow(uint32_t address, uint16_t low, uint16_t keep) {
  return (address & 0x1FFF0000u) | (low & keep);
}
uint32_t rampDividerFrames(uint8_t rate) { return 1u << (3 * (rate >> 6)); }  // 1, 8, 64, 512

void writeVoiceControl(uint8_t& reg, uint8_t value) {
  uint8_t v = value & 0x7F;
  if ((value & (kIrqPending | kIrqEnable)) == (kIrqPending | kIrqEnable)) v |= kIrqPending;
  if (value & kStop) v |= kStopped;
  reg = v;
}
}  // namespace

// --- the register file ------------------------------------------------------------------------------
namespace {
struct Card {
  Gf1::State& s;
  TimePs now;

  Voice& voice() { return s.voices[s.voiceSelect & 0x1F]; }

  bool voiceIrqPending() const {
    for (const Voice& v : s.voices)
      if ((v.control | v.volumeControl) & kIrqPending) return true;
    return false;
  }

  void updateLine() {
    bool sources = s.timers[0].pending || s.timers[1].pending ||
                   ((s.reset & kMasterIrqEnable) && voiceIrqPending());
    int target = s.present && (s.mixControl & kLatchesEnabled) ? kIrqOfLatchCode[s.irqLatch & 7] : -1;
    int want = sources ? target : -1;
    if (want == s.drivenIrq) return;
    if (s.drivenIrq >= 0) s.pic.setLine(s.drivenIrq, false);
    if (want >= 0) s.pic.setLine(want, true);
    s.drivenIrq = want;
  }

  void noteVoiceIrqs() {
    bool any = false;
    for (int i = 0; i < s.activeVoices; ++i) any |= ((s.voices[i].control | s.voices[i].volumeControl) & kIrqEnable) != 0;
    s.voiceIrqsEnabled = any;
  }

  // --- output frame clock ---
  void reanchorOutput(int voices) {
    s.activeVoices = voices;
    s.rateAnchorPs = now;
    s.framesSinceAnchor = 0;
    s.nextFramePs = 0;
  }

  // --- timers ---
  TimePs periodPs(const Timer& t, int index) const {
    return scaleCeil(1, (256 - t.countInForce) * kPsPerSecond, kTimerUnitsPerSecond[index]);
  }
  TimePs overflowAfter(const Timer& t, int64_t periods, int index) const {
    return t.anchorPs + scaleCeil(periods, (256 - t.countInForce) * kPsPerSecond, kTimerUnitsPerSecond[index]);
  }
  // The earliest time the status may be set again: a fraction of a period after the last
  // acknowledgement, a larger one when the voices were programmed since.
  TimePs earliestRaise(const Timer& t, int index) const {
    if (t.acknowledgedPs == kNever) return 0;
    TimePs p = periodPs(t, index);
    return t.acknowledgedPs + (s.voicesProgrammed ? p * kAfterVoicesNum / kAfterVoicesDen : p * kAfterNothingNum / kAfterNothingDen);
  }
  bool enabled(int i) const { return s.timerControl & kTimerEnable[i]; }
  void reschedule() {
    TimePs next = kNever;
    for (const Timer& t : s.timers) next = std::min({next, t.nextOverflowPs, t.releasePs});
    if (next == kNever) s.events.cancel(EventSlot::CardTimer);
    else if (s.events.deadline(EventSlot::CardTimer) != next) s.events.schedule(EventSlot::CardTimer, next);
  }
  void startTimer(int i) {
    Timer& t = s.timers[i];
    t.running = true;
    t.countInForce = t.count;
    t.anchorPs = now;
    t.periodsSinceAnchor = 0;
    t.nextOverflowPs = overflowAfter(t, 1, i);
    t.acknowledgedPs = kNever;
    t.owedPeriods = 0;
    t.releasePs = kNever;
  }
  void stopTimer(int i) {
    Timer& t = s.timers[i];
    t.running = false;
    t.nextOverflowPs = kNever;
    t.owedPeriods = 0;
    t.releasePs = kNever;
    t.acknowledging = false;
  }
  void raise(Timer& t, TimePs at) {
    t.pending = true;
    t.raisedPs = at;
    ++t.raised;
  }
  // When the next owed period may come: never while one is pending or being acknowledged.
  void planRelease(int i, TimePs at) {
    Timer& t = s.timers[i];
    bool free = t.running && t.owedPeriods > 0 && !t.pending && !t.acknowledging && enabled(i);
    t.releasePs = free ? std::max(at, earliestRaise(t, i)) : kNever;
  }
  void release(int i) {
    Timer& t = s.timers[i];
    TimePs at = t.releasePs;
    t.releasePs = kNever;
    if (t.owedPeriods == 0 || t.pending || t.acknowledging || !enabled(i)) return;
    TimePs earliest = earliestRaise(t, i);  // the voices may have been programmed since it was planned
    if (at < earliest) {
      t.releasePs = earliest;
      return;
    }
    --t.owedPeriods;
    raise(t, at);  // Test: Gf1TimerSpacing.OwedPeriodsComeSpacedAfterTheAcknowledgement
  }
  void overflow(int i) {
    Timer& t = s.timers[i];
    TimePs at = t.nextOverflowPs;
    if (!(s.timerMask & kTimerMaskBit[i])) t.expired = true;
    if (enabled(i)) {
      if (t.pending || at < earliestRaise(t, i)) {
        ++t.owedPeriods;
        planRelease(i, at);
      } else {
        raise(t, at);
      }
    } else if (t.acknowledging) {
      ++t.owedPeriods;
    }
    // The count is reloaded at the overflow: a new 47h value starts its periods here.
    if (t.count != t.countInForce) {
      t.countInForce = t.count;
      t.anchorPs = at;
      t.periodsSinceAnchor = 0;
    } else {
      ++t.periodsSinceAnchor;
    }
    t.nextOverflowPs = overflowAfter(t, t.periodsSinceAnchor + 1, i);
  }
  void writeTimerControl(uint8_t value) {
    uint8_t old = s.timerControl;
    s.timerControl = value;
    for (int i = 0; i < 2; ++i) {
      Timer& t = s.timers[i];
      bool was = old & kTimerEnable[i];
      bool is = value & kTimerEnable[i];
      if (was && !is) {  // taking the enable away clears the status: the acknowledgement's first half
        if (t.pending) {
          t.acknowledging = true;
          if (t.running && now - t.raisedPs > kLongHoldPs) {
            // Held off for longer than a frame: it counts once, and the periods start afresh.
            t.owedPeriods = 0;  // Test: Gf1Timer.AHoldLongerThanTwoFramesCountsOnce
            t.countInForce = t.count;
            t.anchorPs = now;
            t.periodsSinceAnchor = 0;
            t.nextOverflowPs = overflowAfter(t, 1, i);
          }
        }
        t.pending = false;
        t.releasePs = kNever;
      } else if (!was && is && t.acknowledging) {  // ... and its second half
        t.acknowledging = false;
        t.acknowledgedPs = now;
        s.voicesProgrammed = false;
        planRelease(i, now);
      } else if (!was && is) {
        planRelease(i, now);
      }
    }
    reschedule();
    updateLine();
  }
  void writeTimerCommand(uint8_t value) {
    if (value & kClearExpired) {  // the other bits are ignored in this write
      s.timers[0].expired = s.timers[1].expired = false;
      return;
    }
    s.timerMask = value & (kTimerMaskBit[0] | kTimerMaskBit[1]);
    for (int i = 0; i < 2; ++i) {
      bool start = value & kTimerStart[i];
      if (start && !s.timers[i].running && (s.reset & kRun)) startTimer(i);
      else if (!start && s.timers[i].running) stopTimer(i);
    }
    reschedule();
    updateLine();
  }

  // --- reset ---
  void holdInReset() {
    for (Voice& v : s.voices) {
      v.control = kStopped | kStop;
      v.volumeControl = kStopped | kStop;
      v.level = 0;
      v.pan = 7;
    }
    for (int i = 0; i < 2; ++i) {
      stopTimer(i);
      s.timers[i].pending = false;
      s.timers[i].expired = false;
    }
    s.timerControl = 0;
    s.timerMask = 0;
    s.dmaControl = 0;
    s.samplingControl = 0;
    s.mixControl = mix::kOff;
    s.reset = 0;
    s.activeVoicesField = kMinActiveVoices - 1;
    if (s.activeVoices != kMinActiveVoices) reanchorOutput(kMinActiveVoices);
    noteVoiceIrqs();
    reschedule();
    updateLine();
  }
  void writeReset(uint8_t value) {
    if (!(value & kRun)) {
      holdInReset();
    } else if (!(s.reset & kRun)) {
      s.reset = kRun;  // leaving reset clears the DAC and IRQ enables: 07h from reset gives 01h
    } else {
      s.reset = value & (kRun | kDacEnable | kMasterIrqEnable);
    }
    updateLine();
  }

  // --- registers ---
  void writeRegister(uint8_t number, uint16_t word) {
    if (number != reg::kDramAddressLow && number != reg::kDramAddressHigh) s.voicesSilent = false;
    uint8_t b = static_cast<uint8_t>(word >> 8);
    if (number <= reg::kVolumeControl) {
      s.voicesProgrammed = true;
      Voice& v = voice();
      switch (number) {
        case reg::kVoiceControl: writeVoiceControl(v.control, b); noteVoiceIrqs(); updateLine(); break;
        case reg::kFrequency: v.frequency = word; break;
        case reg::kLoopStartHigh: v.start = withHigh(v.start, word); break;
        case reg::kLoopStartLow: v.start = withLow(v.start, word, 0xFFE0); break;
        case reg::kEndHigh: v.end = withHigh(v.end, word); break;
        case reg::kEndLow: v.end = withLow(v.end, word, 0xFFE0); break;
        case reg::kRampRate:
          v.rampRate = b;
          v.rampCountdownFrames = std::min(v.rampCountdownFrames, rampDividerFrames(b));
          break;
        case reg::kRampStart: v.rampStart = b; break;
        case reg::kRampEnd: v.rampEnd = b; break;
        case reg::kCurrentVolume: v.level = word >> 4; break;
        case reg::kPositionHigh: v.position = withHigh(v.position, word); break;
        case reg::kPositionLow: v.position = withLow(v.position, word, 0xFFFF); break;
        case reg::kPan: v.pan = b & 0x0F; break;
        case reg::kVolumeControl: {
          bool was = v.ramping();
          writeVoiceControl(v.volumeControl, b);
          if (!was && v.ramping()) v.rampCountdownFrames = rampDividerFrames(v.rampRate);
          noteVoiceIrqs();
          updateLine();
          break;
        }
      }
      return;
    }
    switch (number) {
      case reg::kActiveVoices: {
        s.activeVoicesField = b & 0x1F;
        int voices = std::max<int>(kMinActiveVoices, s.activeVoicesField + 1);
        if (voices != s.activeVoices) reanchorOutput(voices);
        noteVoiceIrqs();
        break;
      }
      case reg::kDmaControl: s.dmaControl = b; break;
      case reg::kDmaAddress: s.dmaAddress = word; break;
      case reg::kDramAddressLow: s.dramAddress = (s.dramAddress & 0xF0000) | word; break;
      case reg::kDramAddressHigh: s.dramAddress = (s.dramAddress & 0xFFFF) | (static_cast<uint32_t>(b & 0x0F) << 16); break;
      case reg::kTimerControl: writeTimerControl(b); break;
      case reg::kTimer1Count: s.timers[0].count = b; break;
      case reg::kTimer2Count: s.timers[1].count = b; break;
      case reg::kSamplingFrequency: s.samplingFrequency = b; break;
      case reg::kSamplingControl: s.samplingControl = b; break;
      case reg::kJoystickTrim: s.joystickTrim = b; break;
      case reg::kReset: writeReset(b); break;
      default: break;  // not a register of this card
    }
  }

  uint8_t irqSourceRead() {
    for (int i = 0; i < s.activeVoices; ++i) {
      Voice& v = s.voices[i];
      bool wave = v.control & kIrqPending;
      bool ramp = v.volumeControl & kIrqPending;
      if (!wave && !ramp) continue;
      v.control &= static_cast<uint8_t>(~kIrqPending);
      v.volumeControl &= static_cast<uint8_t>(~kIrqPending);
      updateLine();
      return static_cast<uint8_t>(0x20 | i | (wave ? 0 : 0x80) | (ramp ? 0 : 0x40));
    }
    return 0xE0;
  }

  // The register's word; sideEffects is false for the byte of a word that does not return it.
  uint16_t readRegister(uint8_t number, bool sideEffects) {
    auto high = [](uint8_t b) { return static_cast<uint16_t>(b << 8); };
    if (isVoiceRead(number)) {
      const Voice& v = voice();
      switch (number - reg::kRead) {
        case reg::kVoiceControl: return high(v.control);
        case reg::kFrequency: return v.frequency;
        case reg::kLoopStartHigh: return static_cast<uint16_t>(v.start >> 16);
        case reg::kLoopStartLow: return static_cast<uint16_t>(v.start);
        case reg::kEndHigh: return static_cast<uint16_t>(v.end >> 16);
        case reg::kEndLow: return static_cast<uint16_t>(v.end);
        case reg::kRampRate: return high(v.rampRate);
        case reg::kRampStart: return high(v.rampStart);
        case reg::kRampEnd: return high(v.rampEnd);
        case reg::kCurrentVolume: return static_cast<uint16_t>(v.level << 4);
        case reg::kPositionHigh: return static_cast<uint16_t>(v.position >> 16);
        case reg::kPositionLow: return static_cast<uint16_t>(v.position);
        case reg::kPan: return high(v.pan);
        default: return high(v.volumeControl);
      }
    }
    switch (number) {
      case reg::kRead | reg::kActiveVoices: return high(0xE0 | s.activeVoicesField);
      case reg::kInterruptSource: return sideEffects ? high(irqSourceRead()) : 0;
      case reg::kDmaControl: return high(s.dmaControl & 0xBF);       // bit 6: no DMA ever ends here
      case reg::kDmaAddress: return s.dmaAddress;
      case reg::kDramAddressLow: return static_cast<uint16_t>(s.dramAddress);
      case reg::kDramAddressHigh: return high(static_cast<uint8_t>(s.dramAddress >> 16));
      case reg::kTimerControl: return high(s.timerControl);
      case reg::kTimer1Count: return high(s.timers[0].count);
      case reg::kTimer2Count: return high(s.timers[1].count);
      case reg::kSamplingFrequency: return high(s.samplingFrequency);
      case reg::kSamplingControl: return high(s.samplingControl & 0xBF);  // bit 6: no sampling IRQ ever
      case reg::kJoystickTrim: return high(s.joystickTrim);
      case reg::kReset: return high(s.reset);
      default: return 0;
    }
  }

  uint8_t irqStatus() const {
    uint8_t v = 0;
    for (int i = 0; i < 2; ++i)
      if (s.timers[i].pending) v |= kTimerStatusBit[i];
    for (const Voice& voice : s.voices) {
      if (voice.control & kIrqPending) v |= 0x20;
      if (voice.volumeControl & kIrqPending) v |= 0x40;
    }
    return v;
  }
  uint8_t timerStatus() const {
    uint8_t v = 0;
    for (int i = 0; i < 2; ++i)
      if (s.timers[i].expired) v |= kTimerExpired[i];
    return v ? static_cast<uint8_t>(v | 0x80) : 0;
  }
};
}  // namespace

// --- the device's interface ---------------------------------------------------------------------------
Gf1::Gf1(Scheduler& events, Pic& pic) : s_(new State(events, pic)) {}
Gf1::~Gf1() { delete s_; }

void Gf1::setJumpers(bool present, uint16_t basePort) {
  Card c{*s_, 0};
  if (!present && s_->present) {
    for (int i = 0; i < 2; ++i) c.stopTimer(i);
    c.reschedule();
  }
  s_->present = present_ = present;
  s_->base = base_ = basePort;
  c.updateLine();
}
bool Gf1::present() const { return s_->present; }
uint16_t Gf1::basePort() const { return s_->base; }

uint8_t Gf1::read8(uint16_t port, TimePs now) {
  uint8_t reg = s_->registerSelect;
  uint16_t off = static_cast<uint16_t>(port - s_->base);
  if (s_->voiceIrqsEnabled || !readLeavesTheMix(off, reg)) catchUp(now);
  Card c{*s_, now};
  switch (off) {
    case port::kIrqStatus: return c.irqStatus();
    case port::kTimerCommand: return c.timerStatus();
    case port::kVoiceSelect: return s_->voiceSelect;
    case port::kRegisterSelect: return reg;
    case port::kDataLow: return static_cast<uint8_t>(c.readRegister(reg, isSixteenBitRegister(reg)));
    case port::kDataHigh: return static_cast<uint8_t>(c.readRegister(reg, !isSixteenBitRegister(reg)) >> 8);
    case port::kDramData: return s_->dram[s_->dramAddress & kAddressMask];
    default: return 0xFF;  // write-only ports: nothing drives the bus
  }
}

uint16_t Gf1::read16(uint16_t port, TimePs now) {
  if (static_cast<uint16_t>(port - s_->base) == port::kDataLow) {
    if (s_->voiceIrqsEnabled || !registerReadLeavesTheMix(s_->registerSelect)) catchUp(now);
    Card c{*s_, now};
    return c.readRegister(s_->registerSelect, true);
  }
  uint8_t lo = read8(port, now);
  return static_cast<uint16_t>(lo | (read8(static_cast<uint16_t>(port + 1), now) << 8));
}

void Gf1::write8(uint16_t port, uint8_t value, TimePs now) {
  uint16_t off = static_cast<uint16_t>(port - s_->base);
  if (s_->voiceIrqsEnabled || !writeLeavesTheMix(off, s_->registerSelect)) {
    // Sample memory changes what a voice gives only while one plays or ramps: with none (a
    // module being loaded), the frames up to now are the same mixed later, from either memory.
    if (off != port::kDramData) {
      catchUp(now);
    } else if (!s_->voicesSilent) {
      // Nothing but a register write starts a voice or its ramp: silence found holds until one.
      if (voiceSounds(*s_)) catchUp(now);
      else s_->voicesSilent = true;
    }
  }
  Card c{*s_, now};
  // Mix control bit 6 chooses the latch that the very next write programs, if it goes to B+0Bh.
  LatchSelect latch = s_->latchSelect;
  s_->latchSelect = LatchSelect::None;
  switch (off) {
    case port::kMixControl:
      s_->mixControl = value;
      s_->latchSelect = value & kSelectIrqLatch ? LatchSelect::Irq : LatchSelect::Dma;
      c.updateLine();
      break;
    case port::kTimerCommand: s_->adlibIndex = value; break;
    case port::kTimerData:
      if (s_->adlibIndex == kTimerControlIndex) c.writeTimerCommand(value);
      break;
    case port::kIrqDmaLatch:
      if (latch == LatchSelect::Irq) s_->irqLatch = value;  // Test: Gf1Latch.OnlyTheVeryNextWriteProgramsTheLatch
      else if (latch == LatchSelect::Dma) s_->dmaLatch = value;
      c.updateLine();
      break;
    case port::kVoiceSelect:
      s_->voiceSelect = value & 0x1F;
      s_->voicesProgrammed = true;
      break;
    case port::kRegisterSelect: s_->registerSelect = value; break;
    case port::kDataLow: s_->dataLow = value; break;
    case port::kDataHigh: {
      uint8_t reg = s_->registerSelect;
      // A 16-bit register written by bytes takes effect on the high byte, with the low byte last
      // written to B+104h.
      c.writeRegister(reg, static_cast<uint16_t>((value << 8) | (isSixteenBitRegister(reg) ? s_->dataLow : 0)));
      break;
    }
    case port::kDramData: s_->dram[s_->dramAddress & kAddressMask] = value; break;
    default: break;
  }
}

void Gf1::write16(uint16_t port, uint16_t value, TimePs now) {
  if (static_cast<uint16_t>(port - s_->base) == port::kDataLow) {
    if (s_->voiceIrqsEnabled || !registerWriteLeavesTheMix(s_->registerSelect)) catchUp(now);
    Card c{*s_, now};
    s_->latchSelect = LatchSelect::None;
    s_->dataLow = static_cast<uint8_t>(value);
    uint8_t reg = s_->registerSelect;
    c.writeRegister(reg, isSixteenBitRegister(reg) ? value : static_cast<uint16_t>(value & 0xFF00));
    return;
  }
  write8(port, static_cast<uint8_t>(value), now);
  write8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8), now);
}

void Gf1::onTimer(TimePs deadline) {
  Card c{*s_, deadline};
  for (;;) {
    int due = -1;
    bool isRelease = false;
    TimePs when = kNever;
    for (int i = 0; i < 2; ++i) {
      const Timer& t = s_->timers[i];
      if (t.running && t.nextOverflowPs <= deadline && t.nextOverflowPs < when) {
        due = i;
        isRelease = false;
        when = t.nextOverflowPs;
      }
      if (t.releasePs <= deadline && t.releasePs < when) {
        due = i;
        isRelease = true;
        when = t.releasePs;
      }
    }
    if (due < 0) break;
    if (isRelease) c.release(due);
    else c.overflow(due);
  }
  c.reschedule();
  c.updateLine();
}

void Gf1::catchUp(TimePs now) {
  State& s = *s_;
  // Most accesses come before the next frame is due: they cost one comparison. A few frames due
  // are counted on from the next one's time; more, or a time not known, take a division.
  if (!s.present || now < s.nextFramePs || now <= s.rateAnchorPs) return;
  const int64_t psPerFrameNum = kPsPerSecond * s.activeVoices;  // D; N is kVoiceSlotsPerSecond
  int64_t due = s.framesSinceAnchor;
  if (s.nextFramePs > s.rateAnchorPs) {
    const int64_t whole = psPerFrameNum / kVoiceSlotsPerSecond, rest = psPerFrameNum % kVoiceSlotsPerSecond;
    for (int i = 0; i < 4 && s.nextFramePs <= now; ++i) {
      ++due;
      int64_t carry = rest > s.nextFrameResidue ? 1 : 0;
      s.nextFramePs += whole + carry;
      s.nextFrameResidue += carry * kVoiceSlotsPerSecond - rest;
    }
  }
  if (s.nextFramePs <= now) {
    due = std::max(due, ticksAt(now - s.rateAnchorPs, kVoiceSlotsPerSecond, s.activeVoices));
    int64_t ceiling = tickStart(due + 1, kVoiceSlotsPerSecond, s.activeVoices);
    s.nextFramePs = s.rateAnchorPs + ceiling;
    s.nextFrameResidue = static_cast<int64_t>(static_cast<__int128>(ceiling) * kVoiceSlotsPerSecond -
                                              static_cast<__int128>(due + 1) * psPerFrameNum);
  }
  bool raised = due > s.framesSinceAnchor && renderFrames(s, due - s.framesSinceAnchor);
  s.framesSinceAnchor = due;
  if (s.output.size() > 2 * kMaxPendingFrames)
    s.output.erase(s.output.begin(), s.output.end() - 2 * static_cast<std::ptrdiff_t>(kMaxPendingFrames));
  if (raised) Card{s, now}.updateLine();
}

void Gf1::takeOutput(std::vector<int16_t>& interleaved) {
  if (interleaved.empty()) {
    interleaved.swap(s_->output);
  } else {
    interleaved.insert(interleaved.end(), s_->output.begin(), s_->output.end());
  }
  s_->output.clear();
}

int64_t Gf1::outputRateNum() const { return kVoiceSlotsPerSecond; }
int64_t Gf1::outputRateDen() const { return s_->activeVoices; }
void Gf1::captureOutput(std::vector<int16_t>* sink) { s_->capture = sink; }

uint8_t Gf1::dram(uint32_t address) const { return s_->dram[address & kAddressMask]; }
int Gf1::irqLine() const {
  return s_->present && (s_->mixControl & kLatchesEnabled) ? kIrqOfLatchCode[s_->irqLatch & 7] : -1;
}
bool Gf1::irqLineHigh() const { return s_->drivenIrq >= 0; }
int Gf1::activeVoices() const { return s_->activeVoices; }
int Gf1::voiceLevel(int voice) const { return s_->voices[voice & 0x1F].level; }
uint64_t Gf1::timerInterruptsRaised(int timer) const { return s_->timers[(timer - 1) & 1].raised; }
int Gf1::timerPeriodsOwed(int timer) const { return s_->timers[(timer - 1) & 1].owedPeriods; }
