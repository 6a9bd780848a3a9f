/*
 * Turns one instrument definition into the bytes of its sample. synthesize fills in the name,
 * volume and rate, then hands the record to tonal when a cycle length is given and to percussion
 * otherwise. Both build the sound in doubles, one sample at a time, and quantize scales it last,
 * so levels count only relative to each other within an instrument. Tonal phases are integers on a
 * grid, which lets a loop repeat exactly. Nothing is kept between calls.
 */
#include "content/tune/tune_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tune {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kFall60dB = 6.907755278982137;  // ln(1000): a decay time is the time to fall 60 dB
constexpr double kOneShotFadeSeconds = 0.004;
constexpr int64_t kOneShotPhaseCycles = 1024;  // the phase grid of a tonal one-shot, in cycles

// Linear attack, then a cubic fall to the sustain level: with sustain 0.6, halfway through the
// decay gives 0.6 + 0.4 x 0.125 = 0.65. An attack or decay of 0 never reaches its division,
// because the comparison before it already decides.
double envelopeAt(const Envelope& e, double t) {
  if (t < e.attackSeconds) return t / e.attackSeconds;
  t -= e.attackSeconds;
  if (t >= e.decaySeconds) return e.sustain;
  const double x = 1 - t / e.decaySeconds;
  return e.sustain + (1 - e.sustain) * x * x * x;
}

// Band-limited waves as sums of harmonics. phase = k-th harmonic position on the grid of
// gridSamples, kept as integers so that equal positions give equal values.
double harmonicSum(Wave wave, int64_t phase, int64_t gridSamples, int harmonics, double brightCorner) {
  double sum = 0;
  for (int k = 1; k <= harmonics; ++k) {
    const bool odd = k % 2 == 1;
    double a = 0;
    switch (wave) {
      case Wave::Saw: a = 1.0 / k; break;
      case Wave::Square: a = odd ? 1.0 / k : 0; break;
      // Odd harmonics with alternating signs: k = 1, 3, 5 give 1, -1/9, 1/25.
      case Wave::Triangle: a = odd ? ((k / 2) % 2 ? -1.0 : 1.0) / (double(k) * k) : 0; break;
      case Wave::Sine: a = k == 1 ? 1 : 0; break;
      case Wave::Fm: break;
    }
    if (a == 0) continue;
    if (brightCorner > 0) {
      // A harmonic at the corner keeps 0.71 of its level, one at twice the corner 0.24. A corner
      // of 0 means no low-pass.
      const double r = k / brightCorner;
      a /= std::sqrt(1 + r * r * r * r);
    }
    const int64_t p = (phase * k) % gridSamples;
    sum += a * std::sin(kTwoPi * static_cast<double>(p) / static_cast<double>(gridSamples));
  }
  return sum;
}

// Scales by the largest absolute value: with peak 0.5 and a largest value of 1, that value becomes
// 63.5, rounds to 64 and is stored as C0h. All-zero input takes scale 0 and gives 80h throughout
// instead of dividing by zero.
std::vector<uint8_t> quantize(const std::vector<double>& x, double peak) {
  double largest = 0;
  for (double v : x) largest = std::max(largest, std::fabs(v));
  const double scale = largest > 0 ? peak * 127 / largest : 0;
  std::vector<uint8_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<uint8_t>(std::clamp<long>(std::lround(x[i] * scale) + 0x80, 0, 0xFF));
  return out;
}

// Ramps the end down so that the very last sample is exactly 0. At 8363 Hz the fade is 33 samples,
// but never more than a quarter of the sound; under four samples it is empty and nothing is
// divided.
void fadeOut(std::vector<double>& x, uint32_t rateHz) {
  const size_t fade = std::min<size_t>(x.size() / 4, static_cast<size_t>(kOneShotFadeSeconds * rateHz));
  for (size_t i = 0; i < fade; ++i) x[x.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
}

s3m::Sample tonal(const InstrumentDef& d, s3m::Sample s) {
  const int64_t cycle = d.cycleSamples;
  const double rate = d.rateHz;
  double settle = d.envelope.attackSeconds + d.envelope.decaySeconds;
  if (d.hasBright) settle = std::max(settle, d.brightHarmonics.settleSeconds());
  for (const Oscillator& o : d.oscillators) settle = std::max(settle, o.fmIndex.settleSeconds());
  // The slowest of envelope, low-pass and FM index decides, since the loop may begin only when all
  // of them stand still.
  const int64_t settleSamples = static_cast<int64_t>(std::ceil(settle * rate));

  int64_t total = 0, grid = 0;
  if (d.loopCycles > 0) {
    grid = d.loopCycles * cycle;
    // The loop begins on a cycle boundary with at least two settled samples before it (one for the
    // byte before the loop, one against rounding of the settling time).
    const int64_t begin = std::max<int64_t>(cycle, (settleSamples + 2 + cycle - 1) / cycle * cycle);
    // With cycle 32, rate 8363, loop 64 and 0.31 s to settle, settleSamples is 2593, begin is
    // rounded up to 2624 and total is 2624 + 2048 = 4672.
    total = begin + grid;
    s.loop = true;
    s.loopBegin = static_cast<uint32_t>(begin);
    s.loopEnd = static_cast<uint32_t>(total);
  } else {
    // A one-shot has no loop to set the grid, so detune counts extra cycles over these 1024 cycles
    // instead.
    grid = kOneShotPhaseCycles * cycle;
    total = std::max<int64_t>(1, std::llround(d.lengthSeconds * rate));
  }

  const int64_t baseCycles = grid / cycle;
  std::vector<double> x(static_cast<size_t>(total));
  for (int64_t n = 0; n < total; ++n) {
    const double t = static_cast<double>(n) / rate;
    const double corner = d.hasBright ? d.brightHarmonics.at(t) : 0;
    double v = 0;
    for (const Oscillator& o : d.oscillators) {
      const int64_t cycles = baseCycles + o.detuneCycles;
      // One turn of the oscillator is the whole grid. With cycle 32, loop 64 and detune 1, each
      // sample adds 65 of 2048, so 2048 samples make exactly 65 turns and n + grid has the same
      // phase as n.
      const int64_t phase = (n % grid) * cycles % grid;
      if (o.wave == Wave::Fm) {
        const double theta = kTwoPi * static_cast<double>(phase) / static_cast<double>(grid);
        // An integer ratio keeps the modulator on the same grid, so it closes over the loop as
        // well.
        const int64_t mod = phase * o.fmRatio % grid;
        v += o.level * std::sin(theta + o.fmIndex.at(t) * std::sin(kTwoPi * static_cast<double>(mod) / static_cast<double>(grid)));
      } else {
        // Stays below half the sample rate: a cycle of 32 gets 15 harmonics. The max below keeps
        // the fundamental for cycles shorter than 4.
        const int harmonics = o.harmonics > 0 ? o.harmonics : d.cycleSamples / 2 - 1;
        v += o.level * harmonicSum(o.wave, phase, grid, std::max(1, harmonics), corner);
      }
    }
    x[static_cast<size_t>(n)] = v * envelopeAt(d.envelope, t);
  }
  // A looped sample must keep its end at full level, because playback goes on from there to the
  // loop's start.
  if (!s.loop) fadeOut(x, d.rateHz);
  s.data = quantize(x, d.peak);
  return s;
}

// Two one-pole sections in a row: 12 dB an octave.
struct OnePole {
  // a is the share of the remaining gap closed at each sample; y1 and y2 carry the filter's state
  // from one sample to the next, so each noise needs filters of its own.
  double a = 0, y1 = 0, y2 = 0;
  explicit OnePole(double cornerHz, double rateHz) : a(cornerHz > 0 ? 1 - std::exp(-kTwoPi * cornerHz / rateHz) : 1) {}
  double lowpass(double x) {
    y1 += a * (x - y1);
    y2 += a * (y1 - y2);
    return y2;
  }
};

// Takes radians and wraps them to a position p in 0..1. These shapes are not band-limited, unlike
// harmonicSum; anything but saw, square and triangle gives a sine.
double naiveWave(Wave w, double phase) {
  const double p = phase / kTwoPi - std::floor(phase / kTwoPi);
  switch (w) {
    case Wave::Saw: return 2 * p - 1;
    case Wave::Square: return p < 0.5 ? 1 : -1;
    case Wave::Triangle: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    default: return std::sin(phase);
  }
}

s3m::Sample percussion(const InstrumentDef& d, s3m::Sample s) {
  const double rate = d.rateHz;
  const size_t total = static_cast<size_t>(std::max<long long>(1, std::llround(d.lengthSeconds * rate)));
  std::vector<double> x(total, 0);
  for (const Tone& tone : d.tones) {
    double phase = 0;
    for (size_t n = 0; n < total; ++n) {
      const double t = static_cast<double>(n) / rate;
      x[n] += tone.level * naiveWave(tone.wave, phase) * std::exp(-kFall60dB * t / tone.decaySeconds);
      // The phase is summed step by step so that a gliding pitch bends the wave without jumps.
      phase += kTwoPi * tone.pitchHz.at(t) / rate;
    }
  }
  // The seed depends on the instrument's number and runs on from one noise to the next, so
  // renumbering an instrument or reordering its noise lines changes the bytes.
  uint32_t seed = 0x9E3779B9u ^ static_cast<uint32_t>(d.number * 7919);
  for (const Noise& noise : d.noises) {
    // A low-pass at or above half the sample rate is skipped.
    const bool lowpass = noise.lowpassHz > 0 && noise.lowpassHz < rate / 2;
    OnePole low(lowpass ? noise.lowpassHz : 0, rate), high(noise.highpassHz, rate);
    for (size_t n = 0; n < total; ++n) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      double v = static_cast<double>(seed) / 2147483648.0 - 1;
      if (lowpass) v = low.lowpass(v);
      // The high-pass is the signal minus its own low-passed part.
      if (noise.highpassHz > 0) v -= high.lowpass(v);
      const double t = static_cast<double>(n) / rate;
      const double attack = noise.attackSeconds > 0 && t < noise.attackSeconds ? t / noise.attackSeconds : 1;
      // The decay starts counting only when the attack has ended, so the noise reaches full level
      // first.
      const double after = std::max(0.0, t - noise.attackSeconds);
      x[n] += noise.level * v * attack * std::exp(-kFall60dB * after / noise.decaySeconds);
    }
  }
  fadeOut(x, d.rateHz);
  s.data = quantize(x, d.peak);
  return s;
}

// Builds a DOS 8.3 name from the first eight letters and digits, in capitals: "Open Hat 2" becomes
// OPENHAT2.SMP. A name with none of them falls back to the number, as in SAMPLE3.SMP.
std::string fileNameOf(const InstrumentDef& d) {
  std::string f;
  for (char c : d.name) {
    if (f.size() == 8) break;
    if (std::isalnum(static_cast<unsigned char>(c))) f += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (f.empty()) f = "SAMPLE" + std::to_string(d.number);
  return f + ".SMP";
}

}  // namespace

s3m::Sample synthesize(const InstrumentDef& d) {
  s3m::Sample s;
  s.name = d.name;
  s.fileName = fileNameOf(d);
  s.volume = static_cast<uint8_t>(d.volume);
  s.c2SpeedHz = d.rateHz;
  return d.cycleSamples > 0 ? tonal(d, s) : percussion(d, s);
}

}  // namespace tune
