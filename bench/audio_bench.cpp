// The two resamplers from the card's output rate to an audio device's: the blended one (256 phases,
// each output interpolated between two; the WAV file's) and the polyphase one (a row for every
// position the output falls on; the window's). A stepped sine sweep, one tone at a time at half of
// full scale, goes through each: the pass-band ripple is the spread of the tones' gains up to
// 16 kHz, and the spurious level is what the output holds besides its tone (aliases, images and
// rounding), relative to the tone, at its worst over the sweep. Then the host time per output frame,
// in a loop and with a 15 ms sleep before each frame's worth, as the paced window calls it.
// Run: build/quovel_audio_bench [DEVICE_HZ]   (default 48000)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/audio/exact_phase_resampler.h"
#include "host/audio/blended_sinc_resampler.h"

namespace {
constexpr int64_t kCardNum = 617'400, kCardDen = 16;  // 38,587.5 frames a second: the card with 16 voices
constexpr double kPi = 3.14159265358979323846;

struct Blended {
  BlendedSincResampler r;
  explicit Blended(int outHz) { r.setRates(static_cast<double>(kCardNum) / kCardDen, outHz); }
  void process(const std::vector<int16_t>& in, std::vector<int16_t>& out) { r.process(in.data(), in.size() / 2, out); }
};
struct Polyphase {
  ExactPhaseResampler r;
  bool ok;
  explicit Polyphase(int outHz) : ok(r.setRates(kCardNum, kCardDen, outHz)) {}
  void process(const std::vector<int16_t>& in, std::vector<int16_t>& out) { r.process(in.data(), in.size() / 2, out); }
};

struct Tone {
  double gainDb, spuriousDb;
};

// The output's best fit a sin + b cos at the tone's frequency; what is left is spurious.
template <class R>
Tone measure(int outHz, double hz) {
  R r(outHz);
  const double inHz = static_cast<double>(kCardNum) / kCardDen;
  const int inFrames = static_cast<int>(inHz);  // one second
  std::vector<int16_t> in(2 * static_cast<size_t>(inFrames)), out;
  for (int i = 0; i < inFrames; ++i) {
    int16_t v = static_cast<int16_t>(std::lrint(16384 * std::sin(2 * kPi * hz * i / inHz)));
    in[2 * i] = v;
    in[2 * i + 1] = v;
  }
  for (int i = 0; i < inFrames; i += 700) {  // in a frame's worth at a time, as the window pushes it
    std::vector<int16_t> part(in.begin() + 2 * i, in.begin() + 2 * std::min(i + 700, inFrames));
    r.process(part, out);
  }
  size_t n = out.size() / 2;
  size_t from = n / 10, to = n - n / 10;  // away from the edges
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t k = from; k < to; ++k) {
    double w = 2 * kPi * hz * static_cast<double>(k) / outHz;
    double s = std::sin(w), c = std::cos(w), y = out[2 * k];
    ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c;
  }
  double det = ss * cc - sc * sc;
  double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double residual = 0;
  for (size_t k = from; k < to; ++k) {
    double w = 2 * kPi * hz * static_cast<double>(k) / outHz;
    double e = out[2 * k] - (a * std::sin(w) + b * std::cos(w));
    residual += e * e;
  }
  double amplitude = std::sqrt(a * a + b * b);
  double rms = std::sqrt(residual / static_cast<double>(to - from));
  return {20 * std::log10(amplitude / 16384), 20 * std::log10(rms / (amplitude / std::sqrt(2.0)))};
}

template <class R>
void sweep(const char* name, int outHz) {
  double minGain = 1e9, maxGain = -1e9, worstSpur = -1e9, worstAt = 0;
  for (double hz = 50; hz <= 16000; hz *= 1.25) {
    Tone t = measure<R>(outHz, hz);
    minGain = std::min(minGain, t.gainDb);
    maxGain = std::max(maxGain, t.gainDb);
    if (t.spuriousDb > worstSpur) worstSpur = t.spuriousDb, worstAt = hz;
  }
  // Host time: ten seconds of the card's output, in frames' worth.
  R r(outHz);
  std::vector<int16_t> in(2 * 700), out;
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>((i * 7919) & 0x3FFF);
  auto t0 = std::chrono::steady_clock::now();
  size_t produced = 0;
  for (int k = 0; k < 551; ++k) {
    out.clear();
    r.process(in, out);
    produced += out.size() / 2;
  }
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / produced;
  // The same, a frame's worth after each of the paced window's sleeps (the caches gone cold).
  double slept = 0;
  size_t sleptFrames = 0;
  for (int k = 0; k < 60; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    out.clear();
    auto t1 = std::chrono::steady_clock::now();
    r.process(in, out);
    slept += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t1).count();
    sleptFrames += out.size() / 2;
  }
  double nsSlept = slept / static_cast<double>(sleptFrames);
  std::printf("%-34s pass band 50 Hz-16 kHz: ripple %.4f dB (gain %+.4f to %+.4f dB); spurious at worst %.1f dB "
              "(at %.0f Hz); %.1f ns per output frame = %.2f ms per second of sound; %.1f ns = %.2f ms after "
              "a 15 ms sleep before each frame's worth\n",
              name, maxGain - minGain, minGain, maxGain, worstSpur, worstAt, ns, ns * outHz / 1e6, nsSlept,
              nsSlept * outHz / 1e6);
}
}  // namespace

int main(int argc, char** argv) {
  int outHz = argc > 1 ? std::atoi(argv[1]) : 48000;
  if (outHz < 8000 || outHz > 192000) {
    std::fprintf(stderr, "usage: quovel_audio_bench [DEVICE_HZ]   (8000 to 192000)\n");
    return 2;
  }
  std::printf("The card's 38,587.5 frames a second to %d Hz, a stepped sweep of tones at -6 dB:\n", outHz);
  sweep<Blended>("blended, 256 phases (the WAV's):", outHz);
  if (Polyphase(outHz).ok) {
    sweep<Polyphase>("polyphase (the window's):", outHz);
  } else {
    std::printf("polyphase: the ratio needs more than %lld phases; the window uses the blended one\n",
                static_cast<long long>(ExactPhaseResampler::kMaxPhases));
  }
  return 0;
}
