/*
 * Plays a module in software, as an interrupt-driven replay would on the sound card, and measures
 * the peak, RMS and clipping of the result. load first turns the module into the replay's own
 * cells and commands; render then alternates between mixFrame, one output frame at a time, and
 * interrupt, 550 times a second. Interrupts lead to tick, which reads a row or runs the effects,
 * and to voiceUpdate, which hands the channels' new state to the voices that mixFrame reads. So a
 * change is heard only after the next voiceUpdate.
 */
#include "content/tune/level_check.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "content/tune/tune_periods.h"

namespace tune {
namespace {

constexpr int kInterruptRateHz = 550;
// Doubled so that the half frame stays in integers. Interrupt n falls at frame n x 77175 / 1100,
// rounded down: 70, 140, 210 and so on, with no error adding up.
constexpr int64_t kHalfFramesPerSecond = 77175;  // 2 x 38,587.5
constexpr int64_t kFramesPerSecondRounded = 38588;
constexpr uint8_t kVibratoTable[32] = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212, 225, 236, 244, 250, 254,
                                       255, 254, 250, 244, 236, 225, 212, 197, 180, 162, 142, 120, 98,  74,  50,  25};
// Indexed by volume 0 to 64; cardGain uses the top 12 bits of a word. Entry 64 is reached only
// through a cell's own volume, as instrument volumes and slides stop at 63.
constexpr uint16_t kVolumeTable[65] = {
    0x57D0, 0x97C0, 0xA7C0, 0xAFD0, 0xB7C0, 0xBBD0, 0xBFD0, 0xC3D0, 0xC7C0, 0xC9D0, 0xCBD0, 0xCDD0, 0xCFD0, 0xD1D0,
    0xD3D0, 0xD5D0, 0xD7C0, 0xD8D0, 0xD9D0, 0xDAD0, 0xDBD0, 0xDCD0, 0xDDD0, 0xDED0, 0xDFD0, 0xE0D0, 0xE1D0, 0xE2D0,
    0xE3D0, 0xE4D0, 0xE5D0, 0xE6D0, 0xE7C0, 0xE850, 0xE8D0, 0xE950, 0xE9D0, 0xEA50, 0xEAD0, 0xEB50, 0xEBD0, 0xEC50,
    0xECD0, 0xED50, 0xEDD0, 0xEE50, 0xEED0, 0xEF50, 0xEFD0, 0xF050, 0xF0D0, 0xF150, 0xF1D0, 0xF250, 0xF2D0, 0xF350,
    0xF3D0, 0xF450, 0xF4D0, 0xF550, 0xF5D0, 0xF650, 0xF6D0, 0xF750, 0xFFD0};
// Attenuation of one side for pan positions 0..15, in the card's 12-bit log volume units.
constexpr int kPanAttenuation[16] = {0, 13, 26, 41, 57, 75, 94, 116, 141, 169, 203, 244, 297, 372, 500, 4095};

constexpr const std::array<int, 96>& kPeriods = kPeriodTable;

// Needs a table whose periods fall: the first one below p and the one before it are the two
// candidates. A tie goes to the longer period; values outside the table give 0 or 95.
int nearestNote(int p) {
  for (int i = 0; i < 96; ++i) {
    if (kPeriods[static_cast<size_t>(i)] == p) return i;
    if (kPeriods[static_cast<size_t>(i)] < p) {
      if (i == 0) return 0;
      return p - kPeriods[static_cast<size_t>(i)] < kPeriods[static_cast<size_t>(i - 1)] - p ? i : i - 1;
    }
  }
  return 95;
}

// Divides q by 37 with rounding; 1024 in the result is one source sample per output frame. Period
// 428 gives q = 8157 and the result 220, a step of about 0.215. Period 0 counts as 1.
int periodToFreqControl(int p) {
  const int64_t q = 3491538 / (p == 0 ? 1 : p);
  return static_cast<int>((q * 100 + 1850) / 3700);
}

// The share of a tick that passes per interrupt, as a 32-bit fraction. The tick rate is whole:
// tempos 125 to 127 all give 50 Hz, a tick about every 11 interrupts.
uint32_t tickIncrementFor(int tempo) {
  return static_cast<uint32_t>((static_cast<uint64_t>((2 * tempo) / 5) << 32) / kInterruptRateHz);
}

// The card's gain for a volume word and a side's pan attenuation (exponent and mantissa).
double cardGain(uint16_t word, int attenuation) {
  // The high bits are a power of two and the low 8 bits a linear step within it, so 256 units
  // double the gain. Volume 64 at attenuation 57: 0xFFD - 57 = 4036, exponent 15, mantissa 196,
  // gain (1 + 196/256) / 2 = 0.88. Level 0 still gives 2^-16, not quite silence.
  const int level = std::max(0, (word >> 4) - attenuation);
  return (1 + (level & 0xFF) / 256.0) * std::ldexp(1.0, (level >> 8) - 16);
}

// Zero means none for period and instrument, 0xFF for volume. Command 0 is an arpeggio, so only
// together with param 0 does it mean no effect.
struct Cell {
  int period = 0;
  int instrument = 0;
  int command = 0;
  int param = 0;
  int volume = 0xFF;
};

struct Instrument {
  std::vector<int> data;  // signed, with the extra byte
  int sampleEnd = 0, volume = 0, c2Speed = 8363, loopStart = 0, loopLength = 0;
};

// trigger asks voiceUpdate for work: 0 nothing, 1 an instrument without a note start, 2 a note
// start. period is the pitch now, notePeriod the one a slide or a delayed note is heading for;
// vibrato and arpeggio leave period alone and write only freqControl.
struct Channel {
  int instrument = 0, prevInstrument = 0;
  int freqControl = 0, volume = 0, c2Speed = 8363, loopStart = 0, loopLength = 0, sampleEnd = 0;
  int period = 8363, notePeriod = 8363, command = 0, param = 0;
  int vibratoPos = 0, vibratoDepth = 0, vibratoSpeed = 0, portaSpeed = 0xAB;
  int tickInRow = 0, arpStep = 0, trigger = 0, loopFlag = 0, startOffset = 0;
  std::array<int, 3> arp{};
  int pan = 4;
  // The voice on the card.
  bool playing = false;
  int voiceInstrument = 0;
  double position = 0, step = 0;
  int voiceEnd = 0, voiceLoopStart = 0, voiceLoopLength = 0;
  bool voiceLoops = false;
  double gainLeft = 0, gainRight = 0;
};

class LevelMixer {
 public:
  explicit LevelMixer(const s3m::Module& m) : channels_(std::min(m.channelCount, 16)) {
    load(m);
    ch_.resize(static_cast<size_t>(channels_));
    // Settings 0-7 go left, the rest right; 4 and 11 mirror each other, since the right side reads
    // kPanAttenuation at 15 - pan.
    for (int c = 0; c < channels_; ++c) ch_[static_cast<size_t>(c)].pan = (m.channelSettings[static_cast<size_t>(c)] & 0x0F) <= 7 ? 4 : 11;
  }

  TuneLevels render(double seconds, std::vector<int16_t>* out) {
    TuneLevels lv;
    const int64_t totalFrames = static_cast<int64_t>(seconds * kCardOutputRateHz);
    double sumL = 0, sumR = 0;
    int64_t frame = 0;
    int32_t secondPeak = 0;
    for (int64_t n = 1; frame < totalFrames; ++n) {
      const int64_t until = std::min(totalFrames, n * kHalfFramesPerSecond / (2 * kInterruptRateHz));
      for (; frame < until; ++frame) {
        double l = 0, r = 0;
        mixFrame(l, r);
        const int32_t il = static_cast<int32_t>(std::lround(l)), ir = static_cast<int32_t>(std::lround(r));
        // Levels are taken before clamping, so peak can exceed 32767; left and right count as
        // separate clipped samples.
        for (int32_t v : {il, ir}) {
          lv.peak = std::max(lv.peak, std::abs(v));
          secondPeak = std::max(secondPeak, std::abs(v));
          if (v > 32767 || v < -32768) ++lv.clippedSamples;
        }
        sumL += l * l;
        sumR += r * r;
        if (out) {
          out->push_back(static_cast<int16_t>(std::clamp(il, -32768, 32767)));
          out->push_back(static_cast<int16_t>(std::clamp(ir, -32768, 32767)));
        }
        if ((frame + 1) % kFramesPerSecondRounded == 0) {
          lv.peakPerSecond.push_back(secondPeak);
          secondPeak = 0;
        }
      }
      interrupt();
    }
    lv.frames = frame;
    if (frame) {
      lv.rmsLeft = std::sqrt(sumL / static_cast<double>(frame));
      lv.rmsRight = std::sqrt(sumR / static_cast<double>(frame));
    }
    return lv;
  }

 private:
  // The loader: samples, orders, and cells converted to the replay's commands.
  void load(const s3m::Module& m) {
    speed_ = m.initialSpeed ? m.initialSpeed : 1;
    tickIncrement_ = tickIncrementFor(std::max<int>(33, m.initialTempo));
    for (uint8_t o : m.orders) {
      if (o == 0xFF) break;
      if (o != 0xFE) orders_.push_back(o);
    }
    // Entry 99 is never filled, so instrument 100 is silent: the one a key-off selects.
    instruments_.assign(100, Instrument{});
    for (size_t i = 0; i < m.samples.size() && i < 99; ++i) {
      const s3m::Sample& s = m.samples[i];
      Instrument& in = instruments_[i];
      if (s.data.empty()) continue;
      const int length = static_cast<int>(std::min<size_t>(s.data.size(), 65534));
      int upload = length;
      if (s.loop && s.loopEnd != 0) upload = std::min<int>(length, static_cast<int>(s.loopEnd));
      const int b = s.loop ? static_cast<int>(s.loopBegin) : 0, e = s.loop ? static_cast<int>(s.loopEnd) : 0;
      in.loopLength = std::max(0, e > upload ? upload - b : e - b);
      // A loop from 100 to 500 gives loopLength 400 and loopStart 99; readRow then ends the sample
      // at 99 + 400 = 499, so the loop keeps its length.
      in.loopStart = b > 0 ? b - 1 : 0;
      in.sampleEnd = upload;
      in.volume = s.volume;
      in.c2Speed = static_cast<int>(s.c2SpeedHz & 0xFFFF);
      for (int k = 0; k < upload; ++k) in.data.push_back(static_cast<int>(s.data[static_cast<size_t>(k)]) - 0x80);
      // mixFrame interpolates towards the next sample, so the last one needs a neighbour: the
      // loop's start, or itself again.
      in.data.push_back(in.loopLength ? in.data[static_cast<size_t>(in.loopStart)] : in.data.back());
    }
    std::array<int, 16> memory{};
    for (const s3m::Pattern& p : m.patterns) {
      std::vector<Cell> cells(static_cast<size_t>(64 * channels_));
      for (int r = 0; r < 64; ++r)
        for (int c = 0; c < m.channelCount; ++c) {
          const s3m::Cell& in = p.cells[static_cast<size_t>(r * m.channelCount + c)];
          if (c >= channels_) continue;
          Cell& out = cells[static_cast<size_t>(r * channels_ + c)];
          if (in.note == s3m::kKeyOff) {
            out.period = 1712;
            out.instrument = 100;
          } else {
            if (in.note != s3m::kNoNote) out.period = kPeriods[static_cast<size_t>(std::min(95, (in.note >> 4) * 12 + std::min(11, in.note & 0x0F)))] & 0x0FFF;
            if (in.instrument) out.instrument = std::min<int>(in.instrument, 100);  // beyond the table: the silent entry
          }
          out.volume = in.volume;
          if (in.command != 0 && in.command != 0xFF) convert(in.command, in.info, memory[static_cast<size_t>(c)], out);
        }
      patterns_.push_back(std::move(cells));
    }
  }

  // The commands share one memory per channel: the last nonzero parameter, whichever letter it
  // belonged to. The letters in kMem take it up when their own parameter is 0.
  static void convert(int k, int x, int& memory, Cell& out) {
    static const std::string kMem = "DEFGHJKLOQSU";
    const char letter = static_cast<char>('A' + k - 1);
    if (x == 0 && kMem.find(letter) != std::string::npos) x = memory;
    const int hi = x >> 4, lo = x & 0x0F;
    auto set = [&](int c, int p) {
      out.command = c;
      out.param = p;
    };
    switch (letter) {
      case 'A': set(0xF, std::min(x, 0x20)); break;
      case 'B': set(0xB, x); break;
      case 'C': set(0xD, x); break;
      case 'D':
        // The order decides: D4F becomes a fine slide up (0xE, 0xA4), DF4 a fine slide down (0xE,
        // 0xB4), while D0F and DF0 stay ordinary slides. Two nonzero nibbles without an F give no
        // command.
        if (hi == 0 || lo == 0) set(0xA, x);
        else if (lo == 0xF) set(0xE, 0xA0 | hi);
        else if (hi == 0xF) set(0xE, 0xB0 | lo);
        break;
      case 'E': set(hi == 0xF ? 0xE : hi == 0xE ? 0xE : 2, hi == 0xF ? 0x20 | lo : hi == 0xE ? lo : x); break;
      case 'F': set(hi == 0xF ? 0xE : hi == 0xE ? 0xE : 1, hi == 0xF ? 0x10 | lo : hi == 0xE ? 0xF0 | lo : x); break;
      case 'G': set(3, x); break;
      case 'H': set(4, x); break;
      case 'J': set(0, x); break;
      case 'K': set(6, x); break;
      case 'L': set(5, x); break;
      case 'O': set(9, x); break;
      case 'Q': set(0xE, 0x90 | lo); break;
      case 'S':
        if (hi == 8) set(0xE, 0x80 | lo);
        else if (hi == 0xA) set(0xE, 0x80 | ((x >> 2) & 0x0F));
        else if (hi >= 0xC && hi <= 0xE) set(0xE, x);
        break;
      case 'T': set(0xF, x); break;
      case 'U': set(8, x); break;
      default: break;
    }
    if (x != 0) memory = x;
  }

  void freq(Channel& c, int p) { c.freqControl = periodToFreqControl(p); }

  void interrupt() {
    ++subTick_;
    const uint64_t sum = static_cast<uint64_t>(accumulator_) + tickIncrement_;
    accumulator_ = static_cast<uint32_t>(sum);
    // The carry out of 32 bits is a tick. The voices follow on the fifth interrupt after it; if
    // the next tick falls there instead, that update is left out and the triggers wait for a later
    // one.
    if (sum >> 32) {
      subTick_ = 0;
      tick();
    } else if (subTick_ == 5) {
      voiceUpdate();
    }
  }

  void tick() {
    if (--countdown_ <= 0) {
      readRow();
      return;
    }
    for (Channel& c : ch_) {
      ++c.tickInRow;
      c.arpStep = c.arpStep + 2 == 6 ? 0 : c.arpStep + 2;
      // Without this, an empty command 0 would set the frequency to the nearest table note on each
      // tick.
      if (c.command == 0 && c.param == 0) continue;
      perTick(c);
    }
  }

  void readRow() {
    countdown_ = speed_;
    if (orders_.empty()) return;
    if (row_ >= 64) {
      if (orderIndex_ >= static_cast<int>(orders_.size())) orderIndex_ = 0;
      pattern_ = orders_[static_cast<size_t>(orderIndex_)];
      row_ = breakRow_;
      breakRow_ = 0;
      ++orderIndex_;
    }
    if (pattern_ >= static_cast<int>(patterns_.size())) return;
    for (int ci = 0; ci < channels_; ++ci) {
      Channel& c = ch_[static_cast<size_t>(ci)];
      const Cell& cell = patterns_[static_cast<size_t>(pattern_)][static_cast<size_t>(row_ * channels_ + ci)];
      if (cell.instrument) {
        c.prevInstrument = c.instrument;
        c.instrument = cell.instrument;
        const Instrument& in = instruments_[static_cast<size_t>(cell.instrument - 1)];
        c.c2Speed = in.c2Speed;
        c.sampleEnd = in.sampleEnd;
        c.loopStart = in.loopStart;
        c.loopLength = in.loopLength;
        c.volume = std::min(in.volume, 63);
        c.loopFlag = 0;
        c.trigger = 1;
        if (c.loopLength) {
          c.loopFlag = 8;
          if (c.loopStart + c.loopLength <= c.sampleEnd) c.sampleEnd = c.loopStart + c.loopLength;
        }
      }
      if (cell.volume != 0xFF) c.volume = std::min(cell.volume, 64);
      const int sub = cell.param >> 4;
      if (cell.period) {
        int p = kPeriods[static_cast<size_t>(nearestNote(cell.period))];
        // A higher c2Speed shortens the period: 16726, twice 8363, turns 428 into 214.
        p = static_cast<int>(std::min<int64_t>(65535, static_cast<int64_t>(p) * 8363 / std::max(1, c.c2Speed)));
        p = std::clamp(p, kShortestPeriod, kLongestPeriod);
        c.notePeriod = p;
        // The portamento commands start no note and only get a new target in notePeriod. A delayed
        // note also drops the instrument's trigger, so nothing restarts until perTick reaches its
        // tick.
        if (cell.command == 3 || cell.command == 5) {
        } else if (cell.command == 0xE && sub == 0xD && (cell.param & 0x0F)) {
          c.trigger = 0;
        } else {
          c.trigger = 2;
          c.vibratoPos = 0;
          c.period = p;
          freq(c, p);
        }
      }
      c.arpStep = 0;
      c.command = cell.command;
      c.param = cell.param;
      // Returns to the plain pitch, dropping what an arpeggio or vibrato left in freqControl.
      if (c.command >= 7 && !(c.command == 0xE && (sub == 0xC || sub == 0xD))) freq(c, c.period);
      rowStart(c);
      c.tickInRow = 0;
    }
    ++row_;
  }

  void rowStart(Channel& c) {
    const int x = c.param >> 4, y = c.param & 0x0F;
    switch (c.command) {
      case 0: {
        c.arpStep = 0;
        const int i = nearestNote(c.period);
        c.arp = {kPeriods[static_cast<size_t>(i)], kPeriods[static_cast<size_t>(std::min(i + x, 95))], kPeriods[static_cast<size_t>(std::min(i + y, 95))]};
        if (c.param) freq(c, c.arp[0]);
        break;
      }
      case 3:
        if (c.param == 0) c.param = c.portaSpeed;
        c.portaSpeed = c.param;
        break;
      case 4:
      case 8: {
        // Depth and speed are remembered separately: param 0x05 after speed 0x40 becomes 0x45.
        int depth = c.param & 0x0F, speed = c.param & 0xF0;
        if (!depth) depth = c.vibratoDepth;
        if (!speed) speed = c.vibratoSpeed;
        c.vibratoDepth = depth;
        c.vibratoSpeed = speed;
        c.param = depth | speed;
        break;
      }
      case 9: {
        // Offsets beyond the end are folded back: with loopStart 99 and loopLength 400, param 2
        // gives 512 - 400 = 112. The sampleEnd test keeps the folding of unlooped samples from
        // running forever.
        int o = c.param * 256;
        if (c.sampleEnd == 0) break;
        if (c.loopFlag && c.loopLength) {
          while (o >= c.loopStart + c.loopLength) o -= c.loopLength;
        } else if (!c.loopFlag) {
          while (o >= c.sampleEnd) o -= c.sampleEnd;
        }
        c.startOffset = o;
        break;
      }
      case 0xB:
        // The increment at the end of readRow makes this 64, so that the next row opens the order
        // set here.
        row_ = 63;
        orderIndex_ = c.param;
        break;
      case 0xD: {
        row_ = 63;
        const int p = c.param >= 0x64 ? 0x63 : c.param;
        breakRow_ = std::min(63, 10 * (p >> 4) + (p & 0x0F));
        break;
      }
      case 0xE:
        switch (x) {
          case 0x0: c.period = std::min(c.period + (y >> 2), kLongestPeriod); break;
          case 0x1: c.period = std::max(c.period - y, kShortestPeriod); break;
          case 0x2: c.period = std::min(c.period + y, kLongestPeriod); break;
          case 0x8: c.pan = y; break;
          case 0xA: c.volume = std::min(c.volume + y, 63); break;
          case 0xB: c.volume = std::max(c.volume - y, 0); break;
          case 0xF: c.period = std::max(c.period - (y >> 2), kShortestPeriod); break;
          default: break;
        }
        break;
      case 0xF:
        if (c.param == 0) break;
        if (c.param <= 0x20) {
          speed_ = c.param;
          // readRow has already loaded the old speed, so the countdown must be set again for the
          // new one to hold from this row.
          countdown_ = c.param;
        } else {
          tickIncrement_ = tickIncrementFor(c.param);
        }
        break;
      default: break;
    }
  }

  static void slideA(Channel& c) {
    const int x = c.param >> 4, y = c.param & 0x0F;
    c.volume = std::clamp(x ? c.volume + x : c.volume - y, 0, 64);
    if (c.volume >= 64) c.volume = 63;
  }
  static void slideK(Channel& c) {
    const int x = c.param >> 4, y = c.param & 0x0F;
    c.volume = std::clamp(y ? c.volume - y : c.volume + x, 0, 64);
    if (c.volume >= 64) c.volume = 63;
  }
  void porta(Channel& c, int s) {
    if (c.period < c.notePeriod) c.period = std::min(c.period + s, c.notePeriod);
    if (c.period > c.notePeriod) c.period = std::max(c.period - s, c.notePeriod);
    freq(c, c.period);
  }
  // The table covers half a cycle; the first 128 positions shorten the period and raise the pitch,
  // the rest lower it. At the table's 255 and depth 8, shift 7 moves the period by 15 and shift 9
  // by 3.
  void vibrato(Channel& c, int param, int shift) {
    c.vibratoPos = (c.vibratoPos + 4 * (param >> 4)) & 0xFF;
    const int a = kVibratoTable[(c.vibratoPos >> 2) & 31] * (param & 0x0F);
    int delta = a >> shift;
    if (c.vibratoPos < 128) delta = -delta;
    freq(c, std::clamp(c.period + delta, kShortestPeriod, kLongestPeriod));
  }

  void perTick(Channel& c) {
    const int y = c.param & 0x0F;
    switch (c.command) {
      case 0: freq(c, c.arp[static_cast<size_t>(c.arpStep / 2)]); break;
      case 1:
        if (c.period - c.param < kShortestPeriod) {
          // A slide past the shortest period mutes the channel instead of stopping at the limit.
          c.volume = 0;
        } else {
          c.period -= c.param;
          freq(c, c.period);
        }
        break;
      case 2:
        c.period = std::min(c.period + c.param, kLongestPeriod);
        freq(c, c.period);
        break;
      case 3: porta(c, c.param); break;
      case 4: vibrato(c, c.param, 7); break;
      case 5:
        slideA(c);
        porta(c, c.portaSpeed);
        break;
      case 6:
        slideK(c);
        vibrato(c, c.vibratoDepth | c.vibratoSpeed, 7);
        break;
      case 8: vibrato(c, c.param, 9); break;
      case 0xA: slideA(c); break;
      case 0xE:
        switch (c.param >> 4) {
          case 0x9:
            if (y && c.tickInRow == y) {
              // Starting the count again repeats the note: at speed 6 with y = 2, on ticks 2 and
              // 4.
              c.tickInRow = 0;
              c.trigger = 2;
            }
            break;
          case 0xC:
            if (y && c.tickInRow == y) c.volume = 0;
            break;
          case 0xD:
            // tickInRow gets no further than speed - 1, so a delay as long as the row plays no
            // note.
            if (y && c.tickInRow == y) {
              c.trigger = 2;
              c.vibratoPos = 0;
              c.period = c.notePeriod;
              freq(c, c.period);
            }
            break;
          default: break;
        }
        break;
      default: break;
    }
  }

  void voiceUpdate() {
    for (Channel& c : ch_) {
      const bool changed = c.instrument != c.prevInstrument;
      if (c.trigger == 2) {
        c.playing = false;
        c.position = c.startOffset;
        if (changed || c.voiceInstrument == 0) setVoiceSample(c);
      } else if (c.trigger == 1 && changed) {
        // An instrument change without a note start goes on from the current position, pulled back
        // inside the new sample if that is shorter.
        int offset = static_cast<int>(c.position);
        if (offset >= c.sampleEnd) offset = c.sampleEnd - 1;
        if (c.startOffset == 0) c.startOffset = std::max(0, offset);
        c.position = c.startOffset;
        setVoiceSample(c);
        c.playing = true;
      } else if (c.trigger == 0 && c.startOffset != 0) {
        c.position = c.startOffset;
      }
      const uint16_t word = kVolumeTable[std::clamp(c.volume, 0, 64)];
      c.gainLeft = cardGain(word, kPanAttenuation[c.pan]);
      c.gainRight = cardGain(word, kPanAttenuation[15 - c.pan]);
      c.step = c.freqControl / 1024.0;
    }
    for (Channel& c : ch_) {
      if (c.trigger == 2) c.playing = true;
      c.trigger = 0;
      c.startOffset = 0;
    }
  }

  void setVoiceSample(Channel& c) {
    c.voiceInstrument = c.instrument;
    c.voiceEnd = c.sampleEnd;
    c.voiceLoopStart = c.loopStart;
    c.voiceLoopLength = c.loopLength;
    c.voiceLoops = c.loopFlag != 0;
  }

  void mixFrame(double& left, double& right) {
    for (Channel& c : ch_) {
      if (!c.playing || c.voiceInstrument == 0) continue;
      const Instrument& in = instruments_[static_cast<size_t>(c.voiceInstrument - 1)];
      // Keeps i + 1 within data, the extra sample included. A key-off ends here as well, since its
      // instrument has no data.
      if (in.data.empty() || c.position >= c.voiceEnd || c.position >= static_cast<double>(in.data.size() - 1)) {
        c.playing = false;
        continue;
      }
      const size_t i = static_cast<size_t>(c.position);
      const double frac = c.position - static_cast<double>(i);
      const double s = (in.data[i] + (in.data[i + 1] - in.data[i]) * frac) * 256;
      left += s * c.gainLeft;
      right += s * c.gainRight;
      c.position += c.step;
      if (c.position >= c.voiceEnd) {
        // Subtracting rather than resetting keeps the fraction: 499.3 becomes 99.3 in a loop of
        // 400.
        if (c.voiceLoops && c.voiceLoopLength > 0) {
          while (c.position >= c.voiceEnd) c.position -= c.voiceLoopLength;
        } else {
          c.playing = false;
        }
      }
    }
  }

  int channels_;
  std::vector<int> orders_;
  std::vector<Instrument> instruments_;
  std::vector<std::vector<Cell>> patterns_;
  std::vector<Channel> ch_;
  // With these values the first tick reads a row, and that row opens the first order.
  int speed_ = 6, countdown_ = 1, row_ = 64, orderIndex_ = 0, breakRow_ = 0, pattern_ = 0;
  uint32_t tickIncrement_ = 0, accumulator_ = 0;
  // Starts past 5, so no voiceUpdate runs before the first tick.
  int subTick_ = 20;
};

}  // namespace

// Each call plays from the start with a mixer of its own. out may be null; otherwise left and
// right samples are appended in turn.
TuneLevels measureLevels(const s3m::Module& module, double seconds, std::vector<int16_t>* out) {
  LevelMixer p(module);
  return p.render(seconds, out);
}

}  // namespace tune
