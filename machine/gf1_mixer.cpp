// The GF1's voice engine: once per output frame every active voice gives the sample at its position
// (linear interpolation between the byte there and the next one in memory), scaled by its
// logarithmic volume and its pan, and then moves its position and its volume ramp.
// Follows docs/hardware.md sections 9.5-9.7. Not modelled: the DAC's own filtering and noise.
//
// Choices where the documents disagree (docs/hardware.md section 10):
// - A voice meets its end when its position has reached or passed the end address (>=): the byte
//   at the end address is only ever heard through the interpolation of the byte before it, which
//   is why the player puts a copy of the loop's first byte there.
// - Interpolation is always on, whatever the step.
// - A stopped voice is silent at once (its ramp still moves). The card's SDK gives voice control
//   bit 0 as the status "voice stopped" and has programs ramp the volume down before they stop or
//   restart a voice; it describes no output of a stopped voice. One real card was reported to keep
//   giving the sample at the stopped position at the current volume, which would leave a constant
//   offset in the output of every stopped voice; this model does not. The player ramps a voice to
//   silence before it stops it (and the card's timer leaves the ramp the time to finish), so the
//   choice is heard only where a sample without a loop runs out.
// - Volume: level v = 256 e + m (bits 15-4 of 09h) gives gain (256 + m) * 2^(e - 24), the
//   exponent/mantissa law; level 0 is silence. Pan p lowers the level by T[p] on the left and
//   T[15 - p] on the right before the gain is taken, with T the attenuation table of the card's pan law
//   (constant power; p = 15 or 0 turns one side off).
//
// Batches: the frames between two register accesses are rendered per voice in runs during which
// nothing but the position changes (up to the next boundary or ramp step), so the inner loop is a
// fetch, an interpolation and two multiply-adds per voice and frame, four frames at a time in
// 16-bit pairs where the host has SSE2. A ramp at the full rate (a step after every frame) makes
// one run up to the step that meets its bound, its level moving by the increment each frame.
// Every run gives what the frame-by-frame way gives, bit for bit.
// Test: Gf1MixExact.TheCardMixesWhatThePlainWayGives
//
// Scale and headroom: one voice of a full-scale sample at full volume and pan gives 1/4 of the
// int16 full scale (8,128 of 32,767 for +127), so four voices at full volume sum to full scale and
// louder sums saturate. Modules play their voices below full scale and volume (the tune,
// all its voices loud, peaks near -3.5 dBFS), and 1/16 left real music too quiet to listen to. Accumulation is
// 32-bit with 6 bits below the output LSB.
#include <algorithm>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/private/gf1_state.h"

namespace gf1 {
namespace {
constexpr int kBatchFrames = 512;
constexpr int kAccumulatorShift = 6;  // one full-scale voice gives 2^13 at the output
constexpr int kPanTable[16] = {0, 13, 26, 41, 57, 75, 94, 116, 141, 169, 203, 244, 297, 372, 500, 4095};
constexpr int kMaxLevel = 4095;

uint32_t rampDividerFrames(uint8_t rate) { return 1u << (3 * (rate >> 6)); }

// The interpolated sample at a position, scaled by 512: 8-bit samples give up to +-2^16, 16-bit
// ones up to +-2^24.
template <bool kSixteen>
inline int64_t sampleAt(const uint8_t* mem, int64_t pos) {
  uint32_t a = static_cast<uint32_t>(pos >> kFractionBits) & kAddressMask;
  int32_t frac = static_cast<int32_t>(pos & ((1 << kFractionBits) - 1));
  int32_t s0, s1;
  if constexpr (kSixteen) {
    // A 16-bit voice counts 16-bit samples inside its 256 KB bank.
    auto byteOf = [](uint32_t x) { return (x & 0xC0000) | ((x & 0x1FFFF) << 1); };
    uint32_t b0 = byteOf(a), b1 = byteOf(a + 1);
    s0 = static_cast<int16_t>(mem[b0] | (mem[b0 + 1] << 8));
    s1 = static_cast<int16_t>(mem[b1] | (mem[b1 + 1] << 8));
  } else {
    s0 = static_cast<int8_t>(mem[a]);
    s1 = static_cast<int8_t>(mem[(a + 1) & kAddressMask]);
  }
  return static_cast<int64_t>(s0) * (1 << kFractionBits) + static_cast<int64_t>(s1 - s0) * frac;
}

// A side's gain as a multiplier and a right shift: gainOfLevel(l) = (256 + m) << e, so for the
// 8-bit path (s * gain) >> 21 is (s * (256 + m)) >> (21 - e), exactly (the shift left by e is a
// multiplication by 2^e), and s * (256 + m) stays below 2^26.
struct SideGain {
  int32_t multiplier;
  int shift;
};
inline SideGain sideGain8(int level) {
  if (level <= 0) return {0, 0};
  level = std::min(level, kMaxLevel);
  return {256 + (level & 0xFF), 21 - (level >> 8)};
}

// 8-bit samples at a constant volume: the interpolated sample (up to +-2^16) once per frame, both
// sides in 32 bits. The positions sampled lie inside the 1 MB (the run ends where the position
// meets its boundary); only the byte after the last one wraps.
void mixRun8(const uint8_t* mem, int64_t& pos64, int32_t step, int64_t frames, SideGain left, SideGain right,
             int32_t* out) {
  uint32_t pos = static_cast<uint32_t>(pos64);
  int64_t k = 0;
#if defined(__SSE2__)
  // Four frames at a time, where no byte read wraps. The interpolation s0 (512 - f) + s1 f is one
  // multiply-add of the byte pair by the weight pair; s * m is one more, of s split as
  // (s >> 6, s & 63) by (m << 6, m), both pairs inside 16 bits (|s >> 6| <= 1024, m << 6 <= 32,704).
  int64_t lastPos = pos64 + static_cast<int64_t>(step) * (frames - 1);
  if (frames >= 4 && std::min(pos64, lastPos) >= 0 && (std::max(pos64, lastPos) >> kFractionBits) < kAddressMask) {
    const __m128i gainLeft = _mm_set1_epi32(left.multiplier | (left.multiplier << 6) << 16);
    const __m128i gainRight = _mm_set1_epi32(right.multiplier | (right.multiplier << 6) << 16);
    const __m128i shiftLeft = _mm_cvtsi32_si128(left.shift), shiftRight = _mm_cvtsi32_si128(right.shift);
    const __m128i fractionMask = _mm_set1_epi32((1 << kFractionBits) - 1), one = _mm_set1_epi32(1 << kFractionBits);
    const __m128i low6 = _mm_set1_epi32(63);
    const uint32_t ustep = static_cast<uint32_t>(step);
    __m128i positions = _mm_setr_epi32(static_cast<int32_t>(pos), static_cast<int32_t>(pos + ustep),
                                       static_cast<int32_t>(pos + 2 * ustep), static_cast<int32_t>(pos + 3 * ustep));
    const __m128i advance = _mm_set1_epi32(static_cast<int32_t>(4 * ustep));
    for (; k + 4 <= frames; k += 4) {
      auto pairAt = [mem](uint32_t p) {  // the byte and the next, little-endian
        uint16_t pair;
        std::memcpy(&pair, mem + (p >> kFractionBits), 2);
        return static_cast<uint32_t>(pair);
      };
      __m128i bytes = _mm_cvtsi32_si128(static_cast<int32_t>(pairAt(pos) | pairAt(pos + ustep) << 16));
      bytes = _mm_insert_epi16(bytes, static_cast<int>(pairAt(pos + 2 * ustep)), 2);
      bytes = _mm_insert_epi16(bytes, static_cast<int>(pairAt(pos + 3 * ustep)), 3);
      pos += 4 * ustep;
      __m128i samples = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);  // (s0, s1) per frame
      __m128i f = _mm_and_si128(positions, fractionMask);
      __m128i weights = _mm_or_si128(_mm_sub_epi32(one, f), _mm_slli_epi32(f, 16));  // (512 - f, f)
      __m128i s = _mm_madd_epi16(samples, weights);
      __m128i split = _mm_or_si128(_mm_and_si128(s, low6), _mm_slli_epi32(_mm_srai_epi32(s, 6), 16));
      __m128i l = _mm_sra_epi32(_mm_madd_epi16(split, gainLeft), shiftLeft);
      __m128i r = _mm_sra_epi32(_mm_madd_epi16(split, gainRight), shiftRight);
      __m128i* o = reinterpret_cast<__m128i*>(out + 2 * k);
      _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), _mm_unpacklo_epi32(l, r)));
      _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), _mm_unpackhi_epi32(l, r)));
      positions = _mm_add_epi32(positions, advance);
    }
  }
#endif
  // The rest one frame at a time, with the whole gain in 64 bits (a fixed shift).
  const int64_t gainLeft = static_cast<int64_t>(left.multiplier) << (21 - left.shift);
  const int64_t gainRight = static_cast<int64_t>(right.multiplier) << (21 - right.shift);
  for (; k < frames; ++k) {
    uint32_t a = (pos >> kFractionBits) & kAddressMask;
    int32_t frac = static_cast<int32_t>(pos & ((1u << kFractionBits) - 1));
    int32_t s0 = static_cast<int8_t>(mem[a]);
    int32_t s1 = static_cast<int8_t>(mem[(a + 1) & kAddressMask]);
    int64_t s = s0 * (1 << kFractionBits) + (s1 - s0) * frac;
    out[2 * k] += static_cast<int32_t>((s * gainLeft) >> 21);
    out[2 * k + 1] += static_cast<int32_t>((s * gainRight) >> 21);
    pos += static_cast<uint32_t>(step);
  }
  pos64 += static_cast<int64_t>(step) * frames;
}

// 8-bit samples under a volume ramp that moves by `delta` after every frame (divider 1) and meets
// none of its bounds in these frames: the gains are taken afresh each frame.
void mixRampRun8(const uint8_t* mem, int64_t& pos64, int32_t step, int64_t frames, int level, int delta, int panLeft,
                 int panRight, int32_t* out) {
  uint32_t pos = static_cast<uint32_t>(pos64);
  for (int64_t k = 0; k < frames; ++k) {
    uint32_t a = (pos >> kFractionBits) & kAddressMask;
    int32_t frac = static_cast<int32_t>(pos & ((1u << kFractionBits) - 1));
    int32_t s0 = static_cast<int8_t>(mem[a]);
    int32_t s1 = static_cast<int8_t>(mem[(a + 1) & kAddressMask]);
    int32_t s = s0 * (1 << kFractionBits) + (s1 - s0) * frac;
    SideGain left = sideGain8(level - panLeft), right = sideGain8(level - panRight);
    out[2 * k] += (s * left.multiplier) >> left.shift;
    out[2 * k + 1] += (s * right.multiplier) >> right.shift;
    pos += static_cast<uint32_t>(step);
    level += delta;
  }
  pos64 += static_cast<int64_t>(step) * frames;
}

// 16-bit samples (up to +-2^24 interpolated) need the 64-bit product.
void mixRun16(const uint8_t* mem, int64_t& pos, int64_t stepSigned, int64_t frames, int64_t gainLeft,
              int64_t gainRight, int32_t* out) {
  constexpr int shift = 29;  // a full-scale voice gives 2^19 in the accumulator
  for (int64_t k = 0; k < frames; ++k) {
    int64_t s = sampleAt<true>(mem, pos);
    out[2 * k] += static_cast<int32_t>((s * gainLeft) >> shift);
    out[2 * k + 1] += static_cast<int32_t>((s * gainRight) >> shift);
    pos += stepSigned;
  }
}

// The frame (1: this one) whose advance meets the boundary in the voice's direction, if it is one
// of the next `run` frames; 0 if none of them meets it.
int64_t framesToBoundaryWithin(const Voice& v, int64_t pos, int64_t step, int64_t run) {
  int64_t distance = v.control & kDecreasing ? pos - static_cast<int64_t>(v.start) : static_cast<int64_t>(v.end) - pos;
  if (distance <= 0) return 1;
  if (distance > step * run) return 0;  // also a standing voice (step 0)
  return (distance + step - 1) / step;
}

// How many steps the ramp can take before the one that meets its bound (there it may turn, loop
// or stop): each of these only moves the level by the increment.
int64_t rampStepsClear(const Voice& v) {
  constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
  int inc = v.rampRate & 0x3F;
  int distance = v.volumeControl & kDecreasing ? v.level - (v.rampStart << 4) : (v.rampEnd << 4) - v.level;
  if (distance <= 0) return 0;
  if (inc == 0) return kFar;
  return (distance + inc - 1) / inc - 1;
}

// The position has reached the end (or, going down, the start): loop, turn, pass on or stop.
void meetBoundary(Voice& v, int64_t& pos, bool& irq) {
  if (v.control & kIrqEnable) {
    v.control |= kIrqPending;
    irq = true;
  }
  int64_t start = v.start, end = v.end;
  bool down = v.control & kDecreasing;
  if (v.control & kLoop) {
    int64_t over = down ? start - pos : pos - end;
    if (v.control & kBidirectional) {
      v.control ^= kDecreasing;
      pos = down ? start + over : end - over;
    } else {
      pos = down ? end - over : start + over;
    }
  } else if (!(v.volumeControl & kRollover)) {
    v.control |= kStopped;
    pos = down ? start : end;
  }
  pos &= kPositionMask;  // the position wraps within the 1 MB of memory
}

// One step of the volume ramp, then the compare-and-clamp at its bounds.
bool rampStep(Voice& v) {
  bool irq = false;
  int inc = v.rampRate & 0x3F;
  int lo = v.rampStart << 4, hi = v.rampEnd << 4;
  bool down = v.volumeControl & kDecreasing;
  int level = down ? v.level - inc : v.level + inc;
  bool atBound = down ? level <= lo : level >= hi;
  if (atBound) {
    if (v.volumeControl & kIrqEnable) {
      v.volumeControl |= kIrqPending;
      irq = true;
    }
    int over = down ? lo - level : level - hi;
    if (v.volumeControl & kLoop) {
      if (v.volumeControl & kBidirectional) {
        v.volumeControl ^= kDecreasing;
        level = down ? lo + over : hi - over;
      } else {
        level = down ? hi - over : lo + over;
      }
    } else {
      // A ramp that starts beyond its target bound jumps to it at its first step.
      level = down ? lo : hi;  // Test: Mixer.RampStartedBeyondItsBoundJumpsToIt
      v.volumeControl |= kStopped;
    }
  }
  v.level = static_cast<uint16_t>(std::clamp(level, 0, kMaxLevel));
  return irq;
}

bool renderVoice(Voice& v, const uint8_t* mem, int32_t* out, int64_t frames, bool audible) {
  bool irq = false;
  int64_t pos = v.position;
  int64_t done = 0;
  while (done < frames && (v.playing() || v.ramping())) {
    int64_t run = frames - done;
    bool playing = v.playing(), sixteen = v.control & kSixteenBit;
    // A ramp at divider 1 steps after every frame: the frames up to its step that meets a bound
    // (or up to the wave's boundary) go as one run with the level moving by the increment.
    int64_t clear = 0;
    if (v.ramping()) {
      if (v.rampCountdownFrames == 1 && rampDividerFrames(v.rampRate) == 1 && !(playing && sixteen))
        clear = rampStepsClear(v);
      run = std::min<int64_t>(run, clear > 0 ? clear : v.rampCountdownFrames);
    }
    if (playing) {
      int64_t step = v.frequency >> 1;  // bits 15-1: 1/512 samples per frame
      int64_t toBoundary = framesToBoundaryWithin(v, pos, step, run);
      if (toBoundary) run = toBoundary;
      int64_t stepSigned = v.control & kDecreasing ? -step : step;
      int32_t* at = out + 2 * done;
      if (!audible) {
        pos += stepSigned * run;
      } else if (clear > 0) {
        int delta = v.volumeControl & kDecreasing ? -(v.rampRate & 0x3F) : v.rampRate & 0x3F;
        mixRampRun8(mem, pos, static_cast<int32_t>(stepSigned), run, v.level, delta, kPanTable[v.pan],
                    kPanTable[15 - v.pan], at);
      } else if (sixteen) {
        int64_t gainLeft = gainOfLevel(v.level - kPanTable[v.pan]);
        int64_t gainRight = gainOfLevel(v.level - kPanTable[15 - v.pan]);
        if (gainLeft || gainRight) mixRun16(mem, pos, stepSigned, run, gainLeft, gainRight, at);
        else pos += stepSigned * run;
      } else {
        SideGain left = sideGain8(v.level - kPanTable[v.pan]), right = sideGain8(v.level - kPanTable[15 - v.pan]);
        if (left.multiplier || right.multiplier) mixRun8(mem, pos, static_cast<int32_t>(stepSigned), run, left, right, at);
        else pos += stepSigned * run;
      }
      if (toBoundary) meetBoundary(v, pos, irq);
    }
    if (clear > 0) {
      int delta = v.volumeControl & kDecreasing ? -(v.rampRate & 0x3F) : v.rampRate & 0x3F;
      v.level = static_cast<uint16_t>(v.level + delta * run);  // stays inside the ramp's bounds
    } else if (v.ramping()) {
      v.rampCountdownFrames -= static_cast<uint32_t>(run);
      if (v.rampCountdownFrames == 0) {
        irq |= rampStep(v);
        v.rampCountdownFrames = rampDividerFrames(v.rampRate);
      }
    }
    done += run;
  }
  v.position = static_cast<uint32_t>(pos & kPositionMask);
  return irq;
}

int16_t saturate(int32_t x) {
  return static_cast<int16_t>(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
}
}  // namespace

int32_t gainOfLevel(int level) {
  if (level <= 0) return 0;
  level = std::min(level, kMaxLevel);
  return (256 + (level & 0xFF)) << (level >> 8);
}

int panAttenuation(int pan) { return kPanTable[pan & 15]; }

bool renderFrames(Gf1::State& s, int64_t frames) {
  bool running = s.reset & kRun;
  bool audible = running && (s.reset & kDacEnable) && !(s.mixControl & kLineOutDisabled);
  bool irq = false;
  s.mix.resize(2 * kBatchFrames);  // all zero between batches: each batch clears what it takes
  int32_t* mix = s.mix.data();
  while (frames > 0) {
    int64_t n = std::min<int64_t>(frames, kBatchFrames);
    if (running)  // a GF1 held in reset serves no voice
      for (int i = 0; i < s.activeVoices; ++i) irq |= renderVoice(s.voices[i], s.dram.data(), mix, n, audible);
    size_t at = s.output.size();
    s.output.resize(at + 2 * n);
    int16_t* out = s.output.data() + at;
    int64_t k = 0;
#if defined(__SSE2__)
    for (; k + 8 <= 2 * n; k += 8) {  // the pack saturates to int16 as saturate() does
      __m128i* m = reinterpret_cast<__m128i*>(mix + k);
      __m128i lo = _mm_srai_epi32(_mm_loadu_si128(m), kAccumulatorShift);
      __m128i hi = _mm_srai_epi32(_mm_loadu_si128(m + 1), kAccumulatorShift);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(lo, hi));
      _mm_storeu_si128(m, _mm_setzero_si128());
      _mm_storeu_si128(m + 1, _mm_setzero_si128());
    }
#endif
    for (; k < 2 * n; ++k) {
      out[k] = saturate(mix[k] >> kAccumulatorShift);
      mix[k] = 0;
    }
    if (s.capture) s.capture->insert(s.capture->end(), out, out + 2 * n);
    frames -= n;
  }
  return irq;
}
}  // namespace gf1
