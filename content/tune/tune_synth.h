// Makes an instrument's sample from its definition (tune_source.h), as 8-bit unsigned data the
// way the module stores it (80h = silence).
//
// Tonal instruments are sums of band-limited oscillators of one fundamental (cycleSamples samples
// a cycle at rateHz), shaped by an envelope and a gliding low-pass. A looped instrument ends in a
// loop of whole cycles in which nothing moves any more: the envelope, the low-pass and every glide
// have settled at least one cycle before the loop begins, and every oscillator completes a whole
// number of cycles over the loop (its detune counts the extra ones), so the loop repeats bit for bit
// and the sample byte just before the loop equals the loop's last byte. (The magazine's replay
// plays a loop one byte early, from loop begin - 1 to loop end - 1; this keeps that seamless too.)
//
// Percussion is a one-shot of tones (with a pitch glide) and filtered noise, each with its own
// exponential decay, faded out over its last milliseconds. Noise comes from a fixed seed: the same
// definition always gives the same bytes.
//
// The sample is scaled so that its largest value is peak x 127 away from 80h.
#pragma once
#include "content/tune/s3m_writer.h"
#include "content/tune/tune_source.h"

namespace tune {

s3m::Sample synthesize(const InstrumentDef& instrument);

}  // namespace tune
