/*
 * Reads the tune's text files into a Source, going on after a bad line so that one reading can
 * name many faults. readSource takes the song first, then the instruments, then the patterns,
 * whose rows are checked against the song's channel count. Song and instrument lines go through
 * tokenize and a LineReader, which hands out the tokens from left to right; pattern rows are split
 * at bars instead, because their notes contain '#'. The readers share one Diagnostics and judge
 * their success by whether its fault count has grown.
 */
#include "content/tune/tune_source.h"

#include "content/diagnostics.h"
#include "content/source_text.h"
#include "content/source_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace tune {

// The value t seconds after the start, for t from 0 up. Without a duration the glide is constant
// at `from`; once the time is over it stays at `to`.
double Glide::at(double t) const {
  if (seconds <= 0 || t >= seconds) return seconds <= 0 ? from : to;
  // A smooth glide that arrives exactly: fast at first, flat at the end.
  const double x = 1 - t / seconds;
  // From 200 to 50 over 0.1 s, at t = 0.05: x is 0.5, its cube 0.125, and the value 50 + 150 *
  // 0.125 = 68.75, so most of the way is done by half time.
  return to + (from - to) * x * x * x;
}

namespace {

// `quoted` is what LineReader::quoted insists on; word() takes tokens of either kind.
struct Token {
  std::string text;
  bool quoted = false;
};

// A line's tokens: words split at blanks, "quoted text" as one token, '#' outside quotes ends it.
// A line that cannot be split is reported at its number.
bool tokenize(const std::string& file, int lineNo, const std::string& line, std::vector<Token>& out, Diagnostics& faults) {
  out.clear();
  // A column of 0 means the line is valid, so columns count from 1.
  if (const int column = invalidUtf8Column(line)) {
    faults.error(file, lineNo, "column " + std::to_string(column) + ": not valid UTF-8");
    return false;
  }
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // The cast is needed because isspace is undefined for negative values, which bytes of UTF-8
    // letters become where char is signed.
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      // There is no escape character, so a quoted text cannot hold a double quote. A '#' or blanks
      // inside it are kept.
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        faults.error(file, lineNo, "a quoted text is not closed");
        return false;
      }
      out.push_back({line.substr(i + 1, end - i - 1), true});
      i = end + 1;
    } else {
      // A word ends at a blank or at '#', so "0.5#loud" gives 0.5 and a comment. A quote in the
      // middle of a word does not end it.
      size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) && line[end] != '#') ++end;
      out.push_back({line.substr(i, end - i), false});
      i = end;
    }
  }
  return true;
}

// Takes digits only, so signs are refused, while leading zeros pass. `value` is overwritten even
// when the number is out of range, so callers must go by the result.
bool parseInt(const std::string& s, int low, int high, int& value) {
  // Nine digits at most, 999999999, fit a 32-bit int, so stoi below cannot overflow and throw.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  value = std::stoi(s);
  return value >= low && value <= high;
}

// Both ends of the range are allowed, and exponents such as 1e-3 are read.
bool parseNumber(const std::string& s, double low, double high, double& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  // The end pointer must reach the end of the string, or "0.5x" would pass as 0.5; isfinite
  // refuses the "inf" and "nan" that strtod accepts.
  return end == s.c_str() + s.size() && std::isfinite(value) && value >= low && value <= high;
}

bool isBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// A blank string gives an empty one: the first loop stops at b, and the second has nothing left to
// cut.
std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Reads the tokens of one line, key first; the line's first fault is reported at its number.
class LineReader {
 public:
  // Needs at least one token, since key() reads the first unchecked. The file name and the
  // Diagnostics are held by reference and must outlive the reader.
  LineReader(const std::string& file, int line, std::vector<Token> tokens, Diagnostics& faults)
      : file_(file), line_(line), tokens_(std::move(tokens)), faults_(faults) {}

  const std::string& key() const { return tokens_[0].text; }
  bool done() const { return next_ >= tokens_.size(); }
  // Returns false for use in a return statement. Later faults of the same line are dropped, as
  // they are often consequences of the first.
  bool fail(const std::string& message) {
    if (!failed_) faults_.error(file_, line_, message);
    failed_ = true;
    return false;
  }
  // The message names the token before the gap; next_ starts at 1, so there is always one.
  bool word(std::string& out, const char* what) {
    if (done()) return fail(std::string("expected ") + what + " after \"" + shownValue(tokens_[next_ - 1].text) + "\"");
    out = tokens_[next_++].text;
    return true;
  }
  bool quoted(std::string& out, const char* what) {
    if (done() || !tokens_[next_].quoted) return fail(std::string("expected ") + what + " in double quotes");
    out = tokens_[next_++].text;
    return true;
  }
  // `out` may hold the refused number after a failure, because parseInt writes it before testing
  // the range.
  bool integer(int low, int high, int& out, const char* what) {
    std::string w;
    if (!word(w, what)) return false;
    if (!parseInt(w, low, high, out))
      return fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" + shownValue(w) + "\"");
    return true;
  }
  bool number(double low, double high, double& out, const char* what) {
    std::string w;
    if (!word(w, what)) return false;
    if (!parseNumber(w, low, high, out)) {
      // A stream prints a limit of 0.001 as it is written, where std::to_string would show
      // 0.001000.
      std::ostringstream m;
      m << what << " must be a number from " << low << " to " << high << ", not \"" << w << "\"";
      return fail(m.str());
    }
    return true;
  }
  // "a" or "a to b over t".
  bool glide(double low, double high, Glide& out, const char* what) {
    if (!number(low, high, out.from, what)) return false;
    // Target and time are reset, so a single value gives a constant glide whatever `out` held
    // before.
    out.to = out.from;
    out.seconds = 0;
    // Another word than "to" is left unread for the caller, so "pitch 200 level 1" goes on with
    // level.
    if (!done() && tokens_[next_].text == "to") {
      ++next_;
      if (!number(low, high, out.to, what)) return false;
      if (done() || tokens_[next_].text != "over") return fail("a glide is written \"from to target over seconds\"");
      ++next_;
      if (!number(0, 60, out.seconds, "the glide's time")) return false;
    }
    return true;
  }
  // For lines with a fixed form. The parsers that loop until done() have no use for it, because
  // they refuse an unknown word themselves.
  bool end() {
    if (!done()) return fail("unexpected \"" + shownValue(tokens_[next_].text) + "\"");
    return true;
  }

 private:
  const std::string& file_;
  int line_;
  std::vector<Token> tokens_;
  // Token 0 is the key, so reading starts behind it.
  size_t next_ = 1;
  Diagnostics& faults_;
  bool failed_ = false;
};

// An unknown name leaves `wave` as it was. Fm is among the names, so parseTone has to refuse it
// separately.
bool parseWave(const std::string& w, Wave& wave) {
  static const std::map<std::string, Wave> kWaves = {
      {"sine", Wave::Sine}, {"saw", Wave::Saw}, {"square", Wave::Square}, {"triangle", Wave::Triangle}, {"fm", Wave::Fm}};
  auto it = kWaves.find(w);
  if (it == kWaves.end()) return false;
  wave = it->second;
  return true;
}

// The wave comes first because it decides whether ratio and index are allowed. The settings after
// it may come in any sequence, and a repeated one replaces the earlier value.
bool parseOscillator(LineReader& r, Oscillator& o) {
  std::string w;
  if (!r.word(w, "a wave")) return false;
  if (!parseWave(w, o.wave)) return r.fail("unknown wave \"" + shownValue(w) + "\" (sine, saw, square, triangle or fm)");
  while (!r.done()) {
    std::string key;
    // Cannot fail here, since done() was just false; hence the empty description.
    r.word(key, "");
    if (key == "harmonics") {
      if (!r.integer(1, 256, o.harmonics, "harmonics")) return false;
    } else if (key == "level") {
      if (!r.number(0, 1, o.level, "level")) return false;
    } else if (key == "detune") {
      std::string d;
      if (!r.word(d, "a detune")) return false;
      // parseInt knows no signs, so the minus is cut off and applied afterwards: "-3" is read as 3
      // and stored as -3, while "--3" and "+3" are refused.
      const bool negative = !d.empty() && d[0] == '-';
      if (!parseInt(negative ? d.substr(1) : d, 0, 64, o.detuneCycles)) return r.fail("detune must be a whole number of cycles from -64 to 64");
      if (negative) o.detuneCycles = -o.detuneCycles;
    } else if (key == "ratio" && o.wave == Wave::Fm) {
      if (!r.integer(1, 16, o.fmRatio, "ratio")) return false;
    } else if (key == "index" && o.wave == Wave::Fm) {
      if (!r.glide(0, 20, o.fmIndex, "index")) return false;
    } else {
      return r.fail("unknown oscillator setting \"" + shownValue(key) + "\"");
    }
  }
  return true;
}

bool parseTone(LineReader& r, Tone& t) {
  std::string w;
  if (!r.word(w, "a wave")) return false;
  if (!parseWave(w, t.wave) || t.wave == Wave::Fm) return r.fail("a tone's wave is sine, saw, square or triangle, not \"" + shownValue(w) + "\"");
  // Remembers that a pitch was given, the one setting of a tone that must be written out.
  bool pitch = false;
  while (!r.done()) {
    std::string key;
    r.word(key, "");
    if (key == "pitch") {
      if (!r.glide(10, 8000, t.pitchHz, "pitch")) return false;
      pitch = true;
    } else if (key == "decay") {
      if (!r.number(0.001, 10, t.decaySeconds, "decay")) return false;
    } else if (key == "level") {
      if (!r.number(0, 1, t.level, "level")) return false;
    } else {
      return r.fail("unknown tone setting \"" + shownValue(key) + "\"");
    }
  }
  if (!pitch) return r.fail("a tone needs a pitch");
  return true;
}

// Every setting is optional, so a bare noise line is accepted and keeps the defaults of Noise.
bool parseNoise(LineReader& r, Noise& n) {
  while (!r.done()) {
    std::string key;
    r.word(key, "");
    if (key == "level") {
      if (!r.number(0, 1, n.level, "level")) return false;
    } else if (key == "attack") {
      if (!r.number(0, 1, n.attackSeconds, "attack")) return false;
    } else if (key == "decay") {
      if (!r.number(0.001, 10, n.decaySeconds, "decay")) return false;
    } else if (key == "highpass") {
      if (!r.number(10, 30000, n.highpassHz, "highpass")) return false;
    } else if (key == "lowpass") {
      if (!r.number(10, 30000, n.lowpassHz, "lowpass")) return false;
    } else {
      return r.fail("unknown noise setting \"" + shownValue(key) + "\"");
    }
  }
  return true;
}

// The checks of a whole instrument block, reported at its first line.
bool finishInstrument(const InstrumentDef& d, Diagnostics& faults) {
  auto fail = [&](const std::string& m) {
    faults.error(d.file, d.line, "instrument " + std::to_string(d.number) + ": " + m);
    return false;
  };
  // The cycle decides the kind: with one the instrument is tonal and made of oscillators, without
  // one it is percussion made of tones and noises. Each kind refuses the other's lines, and only
  // the first fault of an instrument is named.
  if (d.cycleSamples > 0) {
    if (d.oscillators.empty()) return fail("a tonal instrument needs at least one osc line");
    if (!d.tones.empty() || !d.noises.empty()) return fail("tone and noise lines belong to percussion, without a cycle");
    // The two sides are equal when both loop and length are given or when neither is, so this asks
    // for exactly one of them.
    if ((d.loopCycles > 0) == (d.lengthSeconds > 0)) return fail("give either a loop (cycles) or a length (seconds)");
    // A harmonic needs at least two samples per period, so a cycle of 64 samples holds up to 32
    // harmonics.
    for (const Oscillator& o : d.oscillators)
      if (o.harmonics > d.cycleSamples / 2) return fail("more harmonics than a cycle of " + std::to_string(d.cycleSamples) + " samples holds");
    for (const Oscillator& o : d.oscillators)
      if (o.detuneCycles != 0 && d.loopCycles == 0) return fail("detune needs a loop, whose cycles it counts");
  } else {
    if (!d.oscillators.empty() || d.hasBright || d.loopCycles > 0)
      return fail("osc, bright and loop need a cycle; percussion is made of tone and noise lines");
    if (d.tones.empty() && d.noises.empty()) return fail("an instrument needs a cycle and osc lines, or tone and noise lines");
    if (d.lengthSeconds <= 0) return fail("percussion needs a length");
  }
  return true;
}

}  // namespace

// Puts the octave in the high four bits and the semitone in the low four: C#4 becomes 41 (hex),
// A-0 becomes 09. `note` is left unchanged when the text is refused.
bool parseNote(const std::string& s, uint8_t& note) {
  if (s == "..." || s == "---") {
    note = s3m::kNoNote;
    return true;
  }
  if (s == "^^^") {
    note = s3m::kKeyOff;
    return true;
  }
  if (s.size() != 3) return false;
  // Two characters per semitone, so the position divided by 2 is the note's number. The loop
  // compares at even positions only; a plain find would also accept pieces such as "-D".
  static const std::string kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
  const std::string name = s.substr(0, 2);
  size_t at = std::string::npos;
  for (size_t i = 0; i < 12; ++i)
    if (kNames.compare(2 * i, 2, name) == 0) at = i;
  // Octaves 0 to 7 give the 96 notes of the period table. Whether a low note fits a pattern cell
  // is checked in buildTune.
  if (at == std::string::npos || s[2] < '0' || s[2] > '7') return false;
  note = static_cast<uint8_t>(((s[2] - '0') << 4) | at);
  return true;
}

bool parseSong(const std::string& name, const std::string& text, SongDef& song, Diagnostics& faults) {
  // The Diagnostics may already hold faults from other files, so only the growth of its count
  // tells whether this text is good.
  const size_t faultsBefore = faults.errors.size();
  song = SongDef{};
  song.file = name;
  std::set<std::string> seen;
  std::vector<std::string> lines = splitLines(text);
  // A bad line is reported and the next one read.
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i + 1);
    std::vector<Token> tokens;
    // A blank or comment line gives no tokens; skipping it here also protects key(), which needs
    // one.
    if (!tokenize(name, lineNo, lines[i], tokens, faults) || tokens.empty()) continue;
    LineReader r(name, lineNo, std::move(tokens), faults);
    // The lambda lets a fault return from the middle of a line while the loop still goes on to the
    // next.
    [&]() -> bool {
    const std::string key = r.key();
    // A key counts as seen even if its value is then refused, so a bad title line does not also
    // bring the complaint that there is no title.
    if (key != "channel" && key != "order" && !seen.insert(key).second) return r.fail("\"" + shownValue(key) + "\" is given twice");
    if (key == "title") {
      if (!r.quoted(song.title, "the title") || !r.end()) return false;
      // size() counts bytes, so a letter outside ASCII takes two or more of the 27.
      if (song.title.size() > 27) return r.fail("the title is longer than 27 characters");
    } else if (key == "speed") {
      if (!r.integer(1, 32, song.speed, "speed") || !r.end()) return false;
    } else if (key == "tempo") {
      if (!r.integer(33, 255, song.tempo, "tempo") || !r.end()) return false;
    } else if (key == "channel") {
      int number = 0;
      std::string side;
      ChannelDef c;
      c.line = lineNo;
      if (!r.integer(1, 16, number, "the channel number")) return false;
      // A refused channel is not added, so the next channel line is still measured against the
      // same expected number.
      if (number != static_cast<int>(song.channels.size()) + 1)
        return r.fail("channels are numbered 1, 2, 3 ... in order; expected " + std::to_string(song.channels.size() + 1));
      if (!r.word(side, "left or right")) return false;
      if (side != "left" && side != "right") return r.fail("a channel is on the left or the right, not \"" + shownValue(side) + "\"");
      c.right = side == "right";
      if (!r.quoted(c.name, "the channel's name") || !r.end()) return false;
      song.channels.push_back(c);
    } else if (key == "order") {
      // Several order lines join into one list; the first one's number is kept as the place for
      // faults about the whole list.
      if (song.orderLine == 0) song.orderLine = lineNo;
      std::string p;
      while (!r.done()) {
        r.word(p, "");
        song.orderNames.push_back(p);
      }
    } else {
      return r.fail("unknown setting \"" + shownValue(key) + "\" (title, speed, tempo, channel, order)");
    }
    return true;
    }();
  }
  // Something that is absent has no line of its own, so these faults are reported at the last line
  // of the file.
  const int last = static_cast<int>(lines.size());
  auto fail = [&](const std::string& m) { faults.error(name, last, m); };
  if (!seen.count("title")) fail("the song has no title line");
  if (song.channels.empty()) fail("the song has no channel lines");
  int left = 0, right = 0;
  for (const ChannelDef& c : song.channels) (c.right ? right : left)++;
  // buildTune numbers the left channels 0 to 7 and the right ones 8 to 15, so a ninth on one side
  // would have no number.
  if (left > 8 || right > 8) fail("at most 8 channels on each side");
  if (song.orderNames.empty()) fail("the song has no order line");
  return faults.errors.size() == faultsBefore;
}

bool parseInstruments(const std::string& name, const std::string& text, std::vector<InstrumentDef>& out, Diagnostics& faults) {
  const size_t faultsBefore = faults.errors.size();
  out.clear();
  std::vector<std::string> lines = splitLines(text);
  std::set<std::string> seen;
  // The instrument that the lines being read belong to, or null. It points into `out`, whose
  // elements may move when it grows, so it is set again after each push_back.
  InstrumentDef* d = nullptr;
  // A bad line is reported and the next one read.
  bool skipping = false;            // after a malformed instrument line, until the next one
  // Checks the current instrument once its block is over, which shows only at the next instrument
  // line or at the end of the text. Does nothing while d is null.
  auto finish = [&]() {
    if (d) finishInstrument(*d, faults);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i + 1);
    std::vector<Token> tokens;
    if (!tokenize(name, lineNo, lines[i], tokens, faults) || tokens.empty()) continue;
    LineReader r(name, lineNo, std::move(tokens), faults);
    [&]() -> bool {
    const std::string key = r.key();
    if (key == "instrument") {
      finish();
      d = nullptr;
      // Set before the line is checked and cleared only once all of it is good, so each early
      // return below leaves the block skipped.
      skipping = true;
      InstrumentDef next;
      next.file = name;
      next.line = lineNo;
      if (!r.integer(1, 99, next.number, "the instrument number")) return false;
      if (next.number != static_cast<int>(out.size()) + 1)
        return r.fail("instruments are numbered 1, 2, 3 ... in order; expected " + std::to_string(out.size() + 1));
      if (!r.quoted(next.name, "the instrument's name") || !r.end()) return false;
      if (next.name.size() > 27) return r.fail("the name is longer than 27 characters");
      out.push_back(next);
      d = &out.back();
      skipping = false;
      // The once-only rule applies per instrument, so the next block may use the same keys again.
      seen.clear();
      return true;
    }
    // Silent on purpose: the lines of a refused instrument would otherwise each bring a fault, or
    // land in the instrument before it.
    if (skipping) return true;
    if (!d) return r.fail("\"" + shownValue(key) + "\" before the first instrument line");
    // osc, tone and noise lines add up to layers and may repeat; the other keys hold one value
    // each.
    if (key != "osc" && key != "tone" && key != "noise" && !seen.insert(key).second) return r.fail("\"" + shownValue(key) + "\" is given twice");
    bool ok = true;
    if (key == "volume") {
      ok = r.integer(0, 64, d->volume, "volume") && r.end();
    } else if (key == "rate") {
      int rate = 0;
      ok = r.integer(1000, 65535, rate, "rate") && r.end();
      // Stored even when the line was refused; the fault already reported makes the whole reading
      // return false.
      d->rateHz = static_cast<uint32_t>(rate);
    } else if (key == "peak") {
      ok = r.number(0.01, 1, d->peak, "peak") && r.end();
    } else if (key == "cycle") {
      ok = r.integer(4, 1024, d->cycleSamples, "cycle") && r.end();
    } else if (key == "osc") {
      // Added before it is parsed, so a bad osc line still counts and finishInstrument does not
      // also complain that there is none. tone and noise lines work the same way.
      d->oscillators.emplace_back();
      ok = parseOscillator(r, d->oscillators.back());
    } else if (key == "bright") {
      d->hasBright = true;
      ok = r.glide(0.5, 512, d->brightHarmonics, "bright") && r.end();
    } else if (key == "envelope") {
      // The loop uses up the whole line, so no end() follows. `ok` ends it at the first bad
      // setting.
      while (ok && !r.done()) {
        std::string k;
        r.word(k, "");
        if (k == "attack") ok = r.number(0, 10, d->envelope.attackSeconds, "attack");
        else if (k == "decay") ok = r.number(0, 10, d->envelope.decaySeconds, "decay");
        else if (k == "sustain") ok = r.number(0, 1, d->envelope.sustain, "sustain");
        else ok = r.fail("unknown envelope setting \"" + shownValue(k) + "\" (attack, decay, sustain)");
      }
    } else if (key == "loop") {
      ok = r.integer(1, 4096, d->loopCycles, "loop") && r.end();
    } else if (key == "length") {
      ok = r.number(0.001, 7, d->lengthSeconds, "length") && r.end();
    } else if (key == "tone") {
      d->tones.emplace_back();
      ok = parseTone(r, d->tones.back());
    } else if (key == "noise") {
      d->noises.emplace_back();
      ok = parseNoise(r, d->noises.back());
    } else {
      ok = r.fail("unknown instrument setting \"" + shownValue(key) + "\"");
    }
    return ok;
    }();
  }
  // The last block has no instrument line after it, so it is checked here.
  finish();
  // Said only when nothing else was, since a file whose instrument lines were all refused has its
  // faults named already.
  if (out.empty() && faults.errors.size() == faultsBefore) faults.error(name, static_cast<int>(lines.size()), "no instruments");
  return faults.errors.size() == faultsBefore;
}

// Fills the cells row by row, so a cell lies at row * channelCount + channel. pattern.name is left
// to the caller; channelCount has to be the song's, as buildTune indexes with the same formula.
bool parsePattern(const std::string& name, const std::string& text, int channelCount, PatternDef& pattern, Diagnostics& faults) {
  const size_t faultsBefore = faults.errors.size();
  pattern.file = name;
  pattern.cells.assign(static_cast<size_t>(s3m::kRowsPerPattern * channelCount), s3m::Cell{});
  pattern.rowLines.assign(s3m::kRowsPerPattern, 0);
  std::vector<std::string> lines = splitLines(text);
  // The row expected next, which is also the number of rows accepted so far.
  int row = 0;
  // A bad row is reported and the next one read.
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i + 1);
    bool counted = false;  // the line is the row it should be, even when a cell of it is bad
    auto fail = [&](const std::string& m) {
      faults.error(name, lineNo, m);
      return false;
    };
    // Notes hold '#' (C#4): only a line that starts with it is a comment here.
    const std::string& line = lines[i];
    if (const int column = invalidUtf8Column(line)) {
      fail("column " + std::to_string(column) + ": not valid UTF-8");
      continue;
    }
    // The blank test comes first, so the trimmed line has a first character to look at.
    if (isBlank(line) || trim(line)[0] == '#') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept: field 0 is the row number and field c + 1 the cell of channel c,
    // counting from 0.
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) fields.push_back(line.substr(start, bar - start));
    fields.push_back(line.substr(start));
    // Allows a closing bar: for 2 channels "00 | | |" splits into 4 fields, and the blank last one
    // is dropped. With 3 fields the blank one is a real, empty cell and stays.
    if (!fields.empty() && isBlank(fields.back()) && static_cast<int>(fields.size()) == channelCount + 2) fields.pop_back();
    [&]() -> bool {
    int number = 0;
    // Numbers up to 99 are let through here so that a 65th row gets the message about 64 rows. The
    // size test refuses "5" and "005".
    if (!parseInt(trim(fields[0]), 0, 99, number) || trim(fields[0]).size() != 2) return fail("a row starts with its number, 00 to 63");
    if (row >= s3m::kRowsPerPattern) return fail("a pattern has 64 rows, 00 to 63");
    if (number != row) return fail("expected row " + std::string(row < 10 ? "0" : "") + std::to_string(row) + ", not " + trim(fields[0]));
    // From here on the row counts even if a cell is bad, so the rows after it still match their
    // numbers. A line refused earlier leaves the expected row as it is.
    counted = true;
    if (static_cast<int>(fields.size()) - 1 != channelCount)
      return fail("row " + trim(fields[0]) + " has " + std::to_string(fields.size() - 1) + " cells; the song has " + std::to_string(channelCount) + " channels");
    for (int c = 0; c < channelCount; ++c) {
      std::istringstream in(fields[static_cast<size_t>(c) + 1]);
      std::vector<std::string> t;
      for (std::string w; in >> w;) t.push_back(w);
      // A blank cell means the same as "... .. .. ..." and keeps the defaults set by assign.
      if (t.empty()) continue;
      const std::string where = "channel " + std::to_string(c + 1) + ": ";
      if (t.size() != 4) return fail(where + "a cell is note, instrument, volume and command, e.g. \"C-4 01 40 H44\" or \"... .. .. ...\"");
      s3m::Cell& cell = pattern.cells[static_cast<size_t>(row * channelCount + c)];
      if (!parseNote(t[0], cell.note)) return fail(where + "\"" + shownValue(t[0]) + "\" is not a note (A-0 .. B-7 as C-4 or C#4, ^^^ for a key off, ... for none)");
      int v = 0;
      if (t[1] != "..") {
        // Only the form and the range are checked; whether the song has such an instrument is left
        // to buildTune, which knows the count.
        if (t[1].size() != 2 || !parseInt(t[1], 1, 99, v)) return fail(where + "the instrument is 01 to 99 or .., not \"" + shownValue(t[1]) + "\"");
        cell.instrument = static_cast<uint8_t>(v);
      }
      if (t[2] != "..") {
        if (t[2].size() != 2 || !parseInt(t[2], 0, 64, v)) return fail(where + "the volume is 00 to 64 or .., not \"" + shownValue(t[2]) + "\"");
        cell.volume = static_cast<uint8_t>(v);
      }
      if (t[3] != "...") {
        const std::string& k = t[3];
        // isxdigit also accepts a to f, so islower is needed to insist on capitals.
        if (k.size() != 3 || k[0] < 'A' || k[0] > 'Z' || !std::isxdigit(static_cast<unsigned char>(k[1])) ||
            !std::isxdigit(static_cast<unsigned char>(k[2])) || std::islower(static_cast<unsigned char>(k[1])) ||
            std::islower(static_cast<unsigned char>(k[2])))
          return fail(where + "a command is a letter and two hex digits, e.g. H44, or ..., not \"" + shownValue(k) + "\"");
        // H44 becomes command 8 with the parameter 44 (hex). Both digits were checked above, so
        // stoi cannot throw.
        cell.command = static_cast<uint8_t>(k[0] - 'A' + 1);
        cell.info = static_cast<uint8_t>(std::stoi(k.substr(1), nullptr, 16));
      }
    }
    return true;
    }();
    if (!counted) continue;
    // buildTune uses these numbers to report a cell's fault at its line in the pattern file.
    pattern.rowLines[static_cast<size_t>(row)] = lineNo;
    ++row;
  }
  // Lines refused before they counted make the total too low, so the count is mentioned only when
  // no other fault explains it.
  if (row != s3m::kRowsPerPattern && faults.errors.size() == faultsBefore)
    faults.error(name, static_cast<int>(lines.size()), "the pattern has " + std::to_string(row) + " rows; it needs 64");
  return faults.errors.size() == faultsBefore;
}

// Returns true only if no file brought a fault. After false the source may be partly filled, since
// good patterns are added even when others fail.
bool readSource(const std::string& dataDir, Source& source, Diagnostics& faults) {
  namespace fs = std::filesystem;
  const size_t faultsBefore = faults.errors.size();
  const fs::path tuneDir = fs::path(dataDir) / "tune";
  // Test: TuneSource.EveryFaultOfEveryFileIsNamedInOneReading
  // Files are named as the folder was given, so that a message's path opens from where the
  // program was started.
  std::string folder = dataDir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // "data//" gives "data/tune/", and the root "/" gives "/tune/" without a double slash.
  const std::string shown = (folder == "/" ? "" : folder) + "/tune/";
  // Every file is read and checked, whatever the others hold.
  auto readFile = [&](const fs::path& p, const std::string& name, std::string& text) {
    std::string why;
    // Not a recursion: this call has other parameters and reads a single file.
    SourceStatus s = readSource(p.string(), SourceKind::Text, text, why);
    if (s != SourceStatus::Read) faults.error(name, 0, s == SourceStatus::Missing ? "cannot be read" : why);
    return s == SourceStatus::Read;
  };
  std::string text;
  bool songRead = readFile(tuneDir / "song.txt", shown + "song.txt", text);
  // The result is not needed, because the fault count at the end covers it. A song with faults can
  // still have channels, and then the patterns are checked too.
  if (songRead) parseSong(shown + "song.txt", text, source.song, faults);
  if (readFile(tuneDir / "instruments.txt", shown + "instruments.txt", text))
    parseInstruments(shown + "instruments.txt", text, source.instruments, faults);
  source.patterns.clear();
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code, a folder that is absent or closed gives an empty loop and a fault below
  // instead of an exception.
  for (const auto& entry : fs::directory_iterator(tuneDir / "patterns", ec)) {
    // Anything but a folder (a FIFO, a device, a link loop is named when it is read), never a throw.
    std::error_code kind;
    if (!entry.is_directory(kind) && entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  if (ec) faults.error(shown + "patterns/", 0, "cannot be listed");
  // The listing comes in no specified order; sorting makes the faults and the patterns come out
  // the same on each run.
  std::sort(files.begin(), files.end());
  // The patterns are read against the song's channels; without a song there is nothing to hold them to.
  for (const fs::path& p : songRead && !source.song.channels.empty() ? files : std::vector<fs::path>{}) {
    const std::string name = shown + "patterns/" + p.filename().string();
    PatternDef pattern;
    // The name without its extension is what the order list uses: patterns/intro.txt is the
    // pattern "intro".
    pattern.name = p.stem().string();
    if (!readFile(p, name, text)) continue;
    if (!parsePattern(name, text, static_cast<int>(source.song.channels.size()), pattern, faults)) continue;
    // Only a pattern without faults gets here, so buildTune can count on a full set of cells and
    // line numbers.
    source.patterns.push_back(std::move(pattern));
  }
  return faults.errors.size() == faultsBefore;
}

}  // namespace tune
