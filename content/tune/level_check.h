// The tune's level check: an offline mixer that plays a module roughly as the magazine's player and card
// will, to check its levels before it goes into the program file. Not the player: it exists so
// that the tune's headroom can be measured without the machine.
//
// What it follows: the loader's conversion of notes and commands (with its per-channel memory of
// parameters, in load order) and the replay's rows, ticks (550 timer calls a second, tempo as a
// 32-bit fraction), periods, C2-speed scaling, volume and pan, and the effects (slides, tone
// portamento, vibrato, arpeggio, sample offset, retrigger, note cut and delay, jumps, breaks,
// speed and tempo). The card: 38,587.5 output frames a second, linear interpolation between
// neighbouring sample bytes, loops as the loader sets them (from loop begin - 1), the volume table
// read as exponent and mantissa, the pan as an attenuation of each side (both as the card's
// documents give them), 16-bit output in which a full-scale sample byte (7Fh) at the loudest
// volume word (FFD0h) and no pan attenuation comes to about 32,300.
// The replay's card writes come on the 5th timer call after a tick, as they do in the player.
// What it leaves out: volume ramps (a volume change is heard at once, and a restarting note is not
// first ramped down), the master volume.
#pragma once
#include <cstdint>
#include <vector>

#include "content/tune/s3m_writer.h"

namespace tune {

constexpr double kCardOutputRateHz = 38587.5;

struct TuneLevels {
  int64_t frames = 0;
  int32_t peak = 0;            // the largest |value| of either side, before any clamping
  int64_t clippedSamples = 0;  // values beyond -32,768..32,767
  double rmsLeft = 0;
  double rmsRight = 0;
  std::vector<int32_t> peakPerSecond;  // the largest |value| in each second of output
};

// Plays `seconds` of the module from its start. With `out`, also the output as 16-bit stereo
// frames (clamped), interleaved left/right.
TuneLevels measureLevels(const s3m::Module& module, double seconds, std::vector<int16_t>* out = nullptr);

}  // namespace tune
