// How far the card's sound is kept ahead of the audio device: a simulated device whose clock runs
// a little fast or slow against the virtual clock drains the queue while the machine pushes one
// frame's worth at every vertical retrace.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/audio/audio_queue.h"

namespace {
struct Outcome {
  double minBeforeMs = 1e9, maxAfterMs = 0;
  uint64_t underruns = 0;
  uint64_t refills = 0, dropped = 0;
};

// seconds of 59.94 Hz frames; the device plays deviceRate * (1 + drift) frames a wall second,
// continuously (chunk 0) or, as a device with its own buffer takes it, chunk frames at a time
// whenever its clock has played the chunk before.
Outcome simulate(double drift, double seconds, double firstStallMs = 0, int chunk = 0) {
  const int rate = 48000;
  const double framePs = 1e12 / 59.94;
  AudioQueuePolicy policy(rate);
  double queued = 0;  // device frames waiting
  Outcome o;
  int frames = static_cast<int>(seconds * 59.94);
  double made = 0;  // device frames the card's output has given so far
  double played = 0, taken = 0;  // by the device's clock, and in chunks
  for (int f = 0; f < frames; ++f) {
    double drainMs = framePs / 1e9 + (f == 300 ? firstStallMs : 0);
    double drained = drainMs / 1000 * rate * (1 + drift);
    if (chunk > 0) {
      played += drained;
      drained = 0;
      while (taken < played) {
        taken += chunk;
        drained += chunk;
      }
    }
    if (f > 0) {
      if (drained > queued) ++o.underruns;
      queued = std::max(0.0, queued - drained);
      o.minBeforeMs = std::min(o.minBeforeMs, queued * 1000 / rate);
    }
    size_t incoming = static_cast<size_t>((f + 1) * (rate / 59.94) - made);
    made += static_cast<double>(incoming);
    size_t pad = policy.silenceBefore(static_cast<size_t>(queued), incoming);
    queued += static_cast<double>(pad);
    size_t produced = static_cast<size_t>(static_cast<double>(incoming) / policy.trim());
    queued += static_cast<double>(policy.framesToKeep(static_cast<size_t>(queued), produced));
    policy.afterPush(static_cast<size_t>(queued));
    if (f > 600) o.maxAfterMs = std::max(o.maxAfterMs, queued * 1000 / rate);
  }
  o.refills = policy.refills();
  o.dropped = policy.framesDropped();
  return o;
}

class OutputQueueDrift : public ::testing::TestWithParam<double> {};

TEST_P(OutputQueueDrift, StaysBetweenTwentyAndSixtyMsWithoutUnderrunsOrDrops) {
  Outcome o = simulate(GetParam(), 120);
  EXPECT_EQ(o.underruns, 0u);
  EXPECT_EQ(o.refills, 1u) << "only the first push fills the queue with silence";
  EXPECT_EQ(o.dropped, 0u);
  EXPECT_GE(o.minBeforeMs, 20.0);
  EXPECT_LE(o.maxAfterMs, 60.0);
}

INSTANTIATE_TEST_SUITE_P(DeviceClocks, OutputQueueDrift, ::testing::Values(0.0, 0.001, -0.001, 0.004, -0.004));

// The window's device takes 20 ms (960 frames at 48 kHz) at a time, so the queue read just after a
// push jumps by a chunk from one frame to the next: the steering still keeps it from running dry
// and from losing more than a trace of sound.
TEST_P(OutputQueueDrift, ADeviceTakingTwentyMsAtATimeNeverRunsDry) {
  Outcome o = simulate(GetParam(), 120, 0, 960);
  EXPECT_EQ(o.underruns, 0u);
  EXPECT_EQ(o.refills, 1u) << "only the first push fills the queue with silence";
  EXPECT_LT(o.dropped, 48u) << "less than a millisecond of sound in two minutes";
  EXPECT_GE(o.minBeforeMs, 10.0);
  EXPECT_LE(o.maxAfterMs, 60.0);
}

TEST(OutputQueue, AStalledHostRefillsOnceAndTheQueueRecovers) {
  Outcome o = simulate(0.0, 30, 150);
  EXPECT_EQ(o.refills, 2u);
  EXPECT_LE(o.maxAfterMs, 60.0);
}

TEST(OutputQueue, ADeviceFarTooSlowLosesAudioRatherThanFallingBehind) {
  Outcome o = simulate(-0.03, 60);
  EXPECT_GT(o.dropped, 0u);
  EXPECT_LE(o.maxAfterMs, 60.05);
}
// The still picture's bursts: the queue may be nearly empty just after the device's wake-up (the
// burst about to run fills it), so no silence goes in before a push; the trim holds still while the
// bursts hold the level; and the queue may hold a burst and a frame beyond the frame pacing's 60 ms.
TEST(OutputQueue, BurstsAddNoSilenceKeepTheTrimAndHoldUpToTheirCeiling) {
  const int rate = 48000;
  AudioQueuePolicy policy(rate);
  for (int i = 0; i < 50; ++i) policy.afterPush(static_cast<size_t>(rate * 0.055));  // steered: more than wanted
  const double trim = policy.trim();
  ASSERT_GT(trim, 1.0);
  policy.setBursts(true, 80);
  EXPECT_TRUE(policy.bursts());
  EXPECT_EQ(policy.silenceBefore(rate / 1000, 800), 0u) << "1 ms queued: the burst fills it";
  EXPECT_EQ(policy.refills(), 0u);
  for (int i = 0; i < 50; ++i) policy.afterPush(static_cast<size_t>(rate * 0.002));
  EXPECT_EQ(policy.trim(), trim) << "the level is the bursts' to keep";
  EXPECT_EQ(policy.framesToKeep(static_cast<size_t>(rate * 0.058), 960), 960u) << "58 + 20 ms: under 80";
  EXPECT_LT(policy.framesToKeep(static_cast<size_t>(rate * 0.070), 960), 960u) << "70 + 20 ms: over 80";
  policy.setBursts(false);
  EXPECT_GT(policy.silenceBefore(rate / 1000, 800), 0u) << "frame pacing refills a queue run nearly dry";
  EXPECT_EQ(policy.framesToKeep(static_cast<size_t>(rate * 0.058), 960), static_cast<size_t>(rate * 0.060) -
                                                                          static_cast<size_t>(rate * 0.058));
}
}  // namespace
