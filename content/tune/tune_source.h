// The tune's editable source in data/tune/, read into plain records (for makers of issues the
// same format is written out in docs/issue-format.md, with the commands the replay plays). Three kinds of file, all
// UTF-8 text where '#' starts a comment that runs to the end of the line (in pattern files, where
// notes hold '#', only a line that starts with '#' is a comment):
//
// song.txt — the module's settings, one per line:
//   title   "Quovel #1"            the module's title, up to 27 characters
//   speed   6                      ticks per row at the start, 1..32
//   tempo   125                    the tempo at the start, 33..255 (2 x tempo / 5 ticks a second)
//   channel 1 left "drums"         channels 1..16 in order, each on the left or right side
//   order   intro verse verse ...  the order list: pattern names, as often as needed
//
// instruments.txt — one block per instrument, numbered 1, 2, 3 ... in order. Its sample is made by
// the tool (tune_synth.h) from these lines:
//   instrument 3 "Bass"            starts a block
//   volume   48                    default volume 0..64
//   rate     8363                  the rate in Hz at which note C-4 plays the sample (its C2 speed)
//   peak     0.5                   the sample's largest value as a fraction of full scale
//   Tonal instruments: a sum of oscillators of one fundamental, with an envelope:
//   cycle    32                    samples per cycle of the fundamental
//   osc      saw harmonics 16 level 1.0 detune 1
//                                  wave sine, saw, square, triangle or fm; harmonics (band limit);
//                                  level; detune = extra cycles over the loop (a slow beat);
//                                  for fm: ratio (the modulator's, an integer) and index
//   bright   12 to 4 over 0.2      low-pass corner in harmonics, gliding over seconds
//   envelope attack 0.01 decay 0.3 sustain 0.6
//   loop     64                    the sample ends in a loop of this many cycles; without a loop
//   length   1.2                   the sample is a one-shot of this many seconds
//   Percussion (one-shot, length required): any number of
//   tone     sine pitch 150 to 45 over 0.05 decay 0.3 level 1.0
//   noise    level 0.5 decay 0.1 highpass 6000 lowpass 12000
//   Values written "a to b over t" glide from a to b in t seconds; a plain value stays.
//
// patterns/NAME.txt — one pattern of 64 rows, one line per row, tracker style:
//   07 | C-4 03 40 H44 | ... .. .. ... | ^^^ .. .. ... |
//   the row number 00..63, then one cell per channel: note (A-0 .. B-7 as C-4, C#4; ^^^ = key
//   off; ... = none), instrument (01..99 or ..), volume (00..64 or ..) and command (a letter with two
//   hex digits, e.g. H44, or ...). A cell may also be left blank.
//
// Every fault is reported as "file:line: what is wrong" (content/diagnostics.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"
#include "content/tune/s3m_writer.h"

namespace tune {

// A value that may glide: from `from` to `to` over `seconds` (0 = it stays at `from`).
struct Glide {
  double from = 0;
  double to = 0;
  double seconds = 0;
  double at(double t) const;
  double settleSeconds() const { return seconds; }
};

enum class Wave { Sine, Saw, Square, Triangle, Fm };

struct Oscillator {
  Wave wave = Wave::Sine;
  int harmonics = 0;  // 0 = as many as the cycle holds
  double level = 1;
  int detuneCycles = 0;
  int fmRatio = 1;
  Glide fmIndex;
};

struct Envelope {
  double attackSeconds = 0;
  double decaySeconds = 0;
  double sustain = 1;
};

struct Tone {
  Wave wave = Wave::Sine;
  Glide pitchHz;
  double decaySeconds = 0.2;  // time to fall by 60 dB
  double level = 1;
};

struct Noise {
  double level = 1;
  double attackSeconds = 0;
  double decaySeconds = 0.1;  // time to fall by 60 dB
  double highpassHz = 0;      // 0 = none
  double lowpassHz = 0;       // 0 = none
};

struct InstrumentDef {
  int number = 0;
  std::string name;
  std::string file;
  int line = 0;
  int volume = 48;
  uint32_t rateHz = 8363;
  double peak = 0.5;
  // Tonal.
  int cycleSamples = 0;  // 0 = percussion
  std::vector<Oscillator> oscillators;
  bool hasBright = false;
  Glide brightHarmonics;
  Envelope envelope;
  int loopCycles = 0;  // 0 = one-shot
  // Percussion, and the length of a one-shot.
  double lengthSeconds = 0;
  std::vector<Tone> tones;
  std::vector<Noise> noises;
};

struct ChannelDef {
  std::string name;
  bool right = false;
  int line = 0;
};

struct SongDef {
  std::string file;
  std::string title;
  int speed = 6;
  int tempo = 125;
  std::vector<ChannelDef> channels;
  std::vector<std::string> orderNames;
  int orderLine = 0;
};

struct PatternDef {
  std::string name;
  std::string file;
  std::vector<s3m::Cell> cells;  // 64 rows x channels
  std::vector<int> rowLines;     // the source line of each row
};

struct Source {
  SongDef song;
  std::vector<InstrumentDef> instruments;  // numbers 1..n in order
  std::vector<PatternDef> patterns;        // sorted by name
};

// Reads data/tune/ below dataDir. Returns false with every fault found added to `faults`, each at
// its file and line (a bad line is reported and the next one read; every file is read); file
// names are given as the folder was ("data/tune/song.txt" for "data" or "data/",
// "/tmp/x/tune/song.txt" for "/tmp/x").
bool readSource(const std::string& dataDir, Source& source, Diagnostics& faults);

// The parts of readSource, for one file's text (name is what a message calls the file): every
// fault into `faults`; false when there was one.
bool parseSong(const std::string& name, const std::string& text, SongDef& song, Diagnostics& faults);
bool parseInstruments(const std::string& name, const std::string& text, std::vector<InstrumentDef>& out, Diagnostics& faults);
bool parsePattern(const std::string& name, const std::string& text, int channelCount, PatternDef& pattern, Diagnostics& faults);

// "C-4" -> 40h, "^^^" -> kKeyOff, "..." -> kNoNote; false for anything else.
bool parseNote(const std::string& text, uint8_t& note);

}  // namespace tune
