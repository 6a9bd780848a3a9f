// The conversion of the card's output to the audio device's rate: pitch and level kept, nothing
// folded back from above the device's Nyquist frequency, the same result in any chunking, and the
// trim that steers the queue ahead of the device.
#include <gtest/gtest.h>

#include <cmath>

#include "host/audio/exact_phase_resampler.h"
#include "host/audio/blended_sinc_resampler.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> sine(double hz, double rateHz, size_t frames, double amplitude = 20000) {
  std::vector<int16_t> v(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    double s = amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / rateHz);
    v[2 * i] = static_cast<int16_t>(std::lround(s));
    v[2 * i + 1] = static_cast<int16_t>(std::lround(-s));
  }
  return v;
}

// Amplitude of one frequency in the left channel (a single-bin Fourier sum), skipping the start.
double amplitudeAt(const std::vector<int16_t>& v, double hz, double rateHz, size_t skip) {
  double re = 0, im = 0;
  size_t n = v.size() / 2;
  for (size_t i = skip; i < n; ++i) {
    double t = 2 * kPi * hz * static_cast<double>(i) / rateHz;
    re += v[2 * i] * std::cos(t);
    im += v[2 * i] * std::sin(t);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(n - skip);
}

struct RateCase {
  double inHz;
  int outHz;
  double toneHz;
};
class OutputResampler : public ::testing::TestWithParam<RateCase> {};

TEST_P(OutputResampler, KeepsPitchLevelAndLength) {
  const RateCase& c = GetParam();
  BlendedSincResampler r;
  r.setRates(c.inHz, c.outHz);
  std::vector<int16_t> out;
  size_t inFrames = static_cast<size_t>(c.inHz);  // one second
  auto in = sine(c.toneHz, c.inHz, inFrames);
  r.process(in.data(), inFrames, out);
  // The filter holds back half its taps of input.
  double expected = (static_cast<double>(inFrames) - BlendedSincResampler::kTaps / 2) * c.outHz / c.inHz;
  EXPECT_NEAR(static_cast<double>(out.size() / 2), expected, 1 + c.outHz / c.inHz);
  EXPECT_NEAR(amplitudeAt(out, c.toneHz, c.outHz, 100), 20000, 20000 * 0.012) << "within 0.1 dB";
  for (size_t i = 100; i < out.size() / 2; ++i) ASSERT_NEAR(out[2 * i], -out[2 * i + 1], 1) << "both channels";
}

INSTANTIATE_TEST_SUITE_P(CardToDevice, OutputResampler,
                         ::testing::Values(RateCase{38587.5, 48000, 1000}, RateCase{38587.5, 44100, 5000},
                                           RateCase{44100, 48000, 12000}, RateCase{19293.75, 48000, 440},
                                           RateCase{44100, 22050, 3000}));

TEST(OutputResamplerFilter, NothingAboveTheDevicesNyquistFoldsBack) {
  BlendedSincResampler r;
  r.setRates(44100, 22050);
  std::vector<int16_t> out;
  auto in = sine(15000, 44100, 44100);  // would fold to 7,050 Hz
  r.process(in.data(), 44100, out);
  double folded = amplitudeAt(out, 22050 - 15000, 22050, 100);
  EXPECT_LT(20 * std::log10(folded / 20000), -60.0);
}

TEST(OutputResamplerStream, ChunksGiveTheSameOutputAsOneCall) {
  auto in = sine(1234, 38587.5, 20000);
  BlendedSincResampler whole, chunked;
  whole.setRates(38587.5, 48000);
  chunked.setRates(38587.5, 48000);
  std::vector<int16_t> a, b;
  whole.process(in.data(), 20000, a);
  size_t at = 0;
  for (size_t n : {1, 7, 643, 0, 2000, 5000}) {
    chunked.process(in.data() + 2 * at, n, b);
    at += n;
  }
  chunked.process(in.data() + 2 * at, 20000 - at, b);
  EXPECT_EQ(a, b);
}

TEST(OutputResamplerTrim, ATrimAboveOneReadsTheInputFaster) {
  auto in = sine(500, 38587.5, 38587);
  std::vector<int16_t> plain, trimmed;
  BlendedSincResampler a, b;
  a.setRates(38587.5, 48000);
  b.setRates(38587.5, 48000);
  b.setTrim(1.005);
  a.process(in.data(), 38587, plain);
  b.process(in.data(), 38587, trimmed);
  EXPECT_NEAR(static_cast<double>(trimmed.size()) / static_cast<double>(plain.size()), 1 / 1.005, 0.0005);
  b.setTrim(5.0);
  EXPECT_DOUBLE_EQ(b.trim(), 1.1) << "a wild trim is clamped";
}
// The window's polyphase path: the same filter at exactly the positions the output falls on, so
// that it gives what the blended one gives to within the blend's own error, in any chunking, at
// the card's rates against the usual device rates; a trim reads faster as the blended one does.
struct PolyCase {
  int64_t inNum, inDen;
  int outHz;
  double toneHz;
};
class PolyphaseOutput : public ::testing::TestWithParam<PolyCase> {};

TEST_P(PolyphaseOutput, GivesTheBlendedResultInAnyChunking) {
  const PolyCase& c = GetParam();
  double inHz = static_cast<double>(c.inNum) / static_cast<double>(c.inDen);
  size_t inFrames = static_cast<size_t>(inHz);
  auto in = sine(c.toneHz, inHz, inFrames);
  BlendedSincResampler blended;
  blended.setRates(inHz, c.outHz);
  std::vector<int16_t> expected, whole, chunked;
  blended.process(in.data(), inFrames, expected);
  ExactPhaseResampler a, b;
  ASSERT_TRUE(a.setRates(c.inNum, c.inDen, c.outHz));
  ASSERT_TRUE(b.setRates(c.inNum, c.inDen, c.outHz));
  a.process(in.data(), inFrames, whole);
  size_t at = 0;
  for (size_t n : {1, 7, 643, 0, 2000, 5000}) {
    b.process(in.data() + 2 * at, n, chunked);
    at += n;
  }
  b.process(in.data() + 2 * at, inFrames - at, chunked);
  EXPECT_EQ(whole, chunked);
  ASSERT_EQ(whole.size(), expected.size());
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(whole[i], expected[i], 2) << "sample " << i;
  EXPECT_NEAR(amplitudeAt(whole, c.toneHz, c.outHz, 100), 20000, 20000 * 0.012) << "within 0.1 dB";
}

// The host's vector loop adds in the plain loop's order, so the two give the same samples, bit
// for bit, whatever the trim, the chunking and the level (full scale clips in both alike).
TEST_P(PolyphaseOutput, TheVectorLoopGivesThePlainLoopsBits) {
  const PolyCase& c = GetParam();
  double inHz = static_cast<double>(c.inNum) / static_cast<double>(c.inDen);
  size_t inFrames = static_cast<size_t>(inHz);
  auto in = sine(c.toneHz, inHz, inFrames);
  for (size_t i = 0; i < in.size(); i += 97) in[i] = i % 194 ? 32767 : -32768;  // clicks that clip
  for (double trim : {1.0, 1.004, 0.996}) {
    ExactPhaseResampler vector, plain;
    ASSERT_TRUE(vector.setRates(c.inNum, c.inDen, c.outHz));
    ASSERT_TRUE(plain.setRates(c.inNum, c.inDen, c.outHz));
    plain.usePlainLoop(true);
    vector.setTrim(trim);
    plain.setTrim(trim);
    std::vector<int16_t> a, b;
    size_t at = 0;
    for (size_t n : {643, 1, 700, 5000}) {
      vector.process(in.data() + 2 * at, n, a);
      plain.process(in.data() + 2 * at, n, b);
      at += n;
    }
    vector.process(in.data() + 2 * at, inFrames - at, a);
    plain.process(in.data() + 2 * at, inFrames - at, b);
    ASSERT_GT(a.size(), static_cast<size_t>(c.outHz));
    EXPECT_EQ(a, b) << "trim " << trim;
  }
}

INSTANTIATE_TEST_SUITE_P(CardToDevice, PolyphaseOutput,
                         ::testing::Values(PolyCase{617400, 16, 48000, 1000}, PolyCase{617400, 16, 44100, 15000},
                                           PolyCase{44100, 1, 48000, 12000}, PolyCase{617400, 32, 48000, 440}));

TEST(PolyphaseOutputRates, ARatioWithTooManyPhasesIsRefusedAndATrimReadsFaster) {
  ExactPhaseResampler r;
  EXPECT_FALSE(r.setRates(617401, 16, 48000)) << "1,280 x 617,401 phases";
  ASSERT_TRUE(r.setRates(617400, 16, 48000));
  EXPECT_EQ(r.phases(), 1280);
  auto in = sine(500, 38587.5, 38587);
  ExactPhaseResampler t;
  t.setRates(617400, 16, 48000);
  t.setTrim(1.005);
  std::vector<int16_t> plain, trimmed;
  r.process(in.data(), 38587, plain);
  t.process(in.data(), 38587, trimmed);
  EXPECT_NEAR(static_cast<double>(trimmed.size()) / static_cast<double>(plain.size()), 1 / 1.005, 0.0005);
}
// Silence costs the polyphase path nothing, but a lone sample in it still comes out where the
// filter reaches it: clicks in long silences, fed a frame at a time, give what the blended
// filter gives, including their first and last non-zero outputs.
TEST(PolyphaseOutputSilence, AClickInSilenceComesOutAsTheBlendedOneGivesIt) {
  const double inHz = 617400.0 / 16;
  std::vector<int16_t> in(2 * 38587, 0);
  for (size_t at : {700u, 701u, 13000u, 25750u}) in[2 * at + (at & 1)] = 30000;  // on frame boundaries too
  BlendedSincResampler blended;
  blended.setRates(inHz, 48000);
  ExactPhaseResampler poly;
  ASSERT_TRUE(poly.setRates(617400, 16, 48000));
  std::vector<int16_t> expected, got;
  for (size_t at = 0; at < 38587; at += 643) {
    size_t n = std::min<size_t>(643, 38587 - at);
    blended.process(in.data() + 2 * at, n, expected);
    poly.process(in.data() + 2 * at, n, got);
  }
  ASSERT_EQ(got.size(), expected.size());
  auto span = [](const std::vector<int16_t>& v) {
    size_t first = v.size(), last = 0;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i]) first = std::min(first, i), last = i;
    return std::pair{first, last};
  };
  EXPECT_EQ(span(got), span(expected));
  size_t nonZero = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_NEAR(got[i], expected[i], 2) << "sample " << i;
    nonZero += got[i] != 0;
  }
  EXPECT_GT(nonZero, 4u * 20) << "each click rings over the filter's width";
}
}  // namespace
