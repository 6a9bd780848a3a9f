/*
 * Turns a parsed Source into the module's bytes and refuses a tune the player could not take.
 * buildTune numbers the patterns by first use, fills in the header fields, synthesizes the
 * samples, copies the cells while checking them, then walks the song and writes the module. Faults
 * in the order list and in the cells are gathered and stop the build at the end of their stage;
 * the other limits stop it at once. The sequence matters: the walk indexes instruments and
 * patterns by numbers that earlier stages have bounded, and the header check needs the layout that
 * the writer fills in.
 */
#include "content/tune/tune_build.h"

#include <functional>
#include <map>
#include <set>

#include "content/tune/tune_periods.h"
#include "content/tune/tune_synth.h"

namespace tune {
namespace {

constexpr uint8_t kCmdA = 1, kCmdB = 2, kCmdC = 3, kCmdJ = 10, kCmdT = 20;
constexpr int kLargestCellPeriod = 0x0FFF;  // the cell holds 12 bits of period

// Inverse of parsePattern's letter - 'A' + 1: 1 gives 'A', 20 gives 'T'. Meant for 1 to 26, so
// buildTune sorts out kNoCommand first.
char letterOf(uint8_t command) { return static_cast<char>('A' + command - 1); }

std::string hex2(uint8_t v) {
  const char* d = "0123456789ABCDEF";
  return {d[v >> 4], d[v & 15]};
}

// Why the replay would not play this command as written, or "" when it does.
std::string commandFault(const s3m::Cell& c, size_t orderCount) {
  const uint8_t x = c.info, hi = x >> 4, lo = x & 0x0F;
  const std::string cmd = std::string(1, letterOf(c.command)) + hex2(x);
  const std::string zeroMemory = cmd + ": write the parameter out; a zero takes the channel's last parameter of any command";
  switch (letterOf(c.command)) {
    case 'A':
      if (x == 0 || x > 0x20) return cmd + ": the speed is 01 to 20 (hex)";
      return "";
    case 'B':
      if (x >= orderCount) return cmd + ": the order list has only " + std::to_string(orderCount) + " orders";
      return "";
    case 'C':
      // Each hex digit counts as a decimal one, so C63 means row 63; C1A fails on its second digit
      // and C64 on the sum.
      if (hi > 9 || lo > 9 || hi * 10 + lo > 63) return cmd + ": the break row is written in decimal digits, 00 to 63";
      return "";
    case 'D':
      if (x == 0) return zeroMemory;
      // D40, D04, D4F and DF4 pass; D42 is refused, as both digits are nonzero and neither is F.
      if (hi != 0 && lo != 0 && hi != 0x0F && lo != 0x0F) return cmd + ": a volume slide changes one way: x0, 0y, xF or Fy";
      return "";
    case 'E': case 'F': case 'G': case 'H': case 'J': case 'K': case 'L': case 'O': case 'U':
      if (x == 0) return zeroMemory;
      return "";
    case 'Q':
      if (x == 0) return zeroMemory;
      if (hi != 0 || lo == 0) return cmd + ": the replay retriggers every y ticks and drops the volume change; write Q0y";
      return "";
    case 'S':
      if (hi == 0x8 || hi == 0xA) return "";
      if ((hi == 0xC || hi == 0xD) && lo != 0) return "";
      if (hi == 0xC || hi == 0xD) return cmd + ": a note cut or delay of 0 ticks does nothing";
      return cmd + ": of the S commands the replay plays only S8x, SAx, SCx and SDx";
    case 'T':
      // Same limit as in walk, where a T of 20 (hex) or less sets the speed.
      if (x <= 0x20) return cmd + ": a tempo of 20 (hex) or less acts as a speed; the tempo is 21 to FF";
      return "";
    default:
      return cmd + ": the replay does not play command " + std::string(1, letterOf(c.command));
  }
}

using RowVisitor = std::function<bool(int order, int pattern, int row)>;

// Plays rows from order 0, row 0 until an (order, row) pair comes up again, which must happen
// because the pairs are finite. The order list must not be empty, and each order must name an
// existing pattern with a full set of cells. A visitor that returns false ends the walk with
// *error untouched, which lets buildTune tell that stop from a bad break.
bool walk(const s3m::Module& m, SongWalk& w, std::string* error, const RowVisitor& visit) {
  w = SongWalk{};
  const int channels = m.channelCount;
  const int orderCount = static_cast<int>(m.orders.size());
  int speed = m.initialSpeed ? m.initialSpeed : 1;
  // 33 is also the least tempo a T command can set; it keeps the divisor of the row time at 13 or
  // more.
  int tempo = m.initialTempo < 33 ? 33 : m.initialTempo;
  std::set<std::pair<int, int>> seen;
  int order = 0, row = 0;
  w.ordersPlayed.push_back(0);
  for (;;) {
    // Tested before the visit, so the row that closes the loop is neither visited nor timed twice.
    if (!seen.insert({order, row}).second) {
      w.loopOrder = order;
      w.loopRow = row;
      return true;
    }
    const int pattern = m.orders[static_cast<size_t>(order)];
    if (visit && !visit(order, pattern, row)) return false;
    int jumpOrder = -1, breakRow = -1;
    const s3m::Pattern& p = m.patterns[static_cast<size_t>(pattern)];
    for (int c = 0; c < channels; ++c) {
      const s3m::Cell& cell = p.cells[static_cast<size_t>(row * channels + c)];
      if (cell.command == kCmdA && cell.info) speed = cell.info > 0x20 ? 0x20 : cell.info;
      if (cell.command == kCmdT && cell.info) {
        if (cell.info <= 0x20) speed = cell.info;
        else tempo = cell.info;
      }
      // When several channels jump or break in one row, the highest channel wins.
      if (cell.command == kCmdB) jumpOrder = cell.info;
      if (cell.command == kCmdC) breakRow = 10 * (cell.info >> 4) + (cell.info & 0x0F);
    }
    // A row lasts `speed` ticks, with the commands of this same row already applied. The tick rate
    // is an integer division: tempo 125 gives 50 ticks a second, so speed 6 lasts 0.12 s, and
    // tempo 33 gives 13, not 13.2.
    w.secondsBeforeLoop += static_cast<double>(speed) / ((2 * tempo) / 5);
    ++w.rowsBeforeLoop;
    // A jump alone enters its order at row 0, a break alone enters the next order at its row, and
    // the two combine: B05 with C10 goes to order 5, row 10.
    if (jumpOrder >= 0 || breakRow >= 0 || row == s3m::kRowsPerPattern - 1) {
      order = jumpOrder >= 0 ? jumpOrder : order + 1;
      if (order >= orderCount) order = 0;
      row = breakRow >= 0 ? breakRow : 0;
      if (row >= s3m::kRowsPerPattern) {
        if (error) *error = "a break leads to row " + std::to_string(row) + ", beyond the pattern";
        return false;
      }
      // The entry that closes the loop is recorded too: two orders without jumps or breaks give 0,
      // 1, 0.
      w.ordersPlayed.push_back(order);
    } else {
      ++row;
    }
  }
}

}  // namespace

bool walkSong(const s3m::Module& m, SongWalk& w, std::string* error) { return walk(m, w, error, nullptr); }

bool buildTune(const Source& src, BuiltTune& t, Diagnostics& d) {
  t = BuiltTune{};
  const SongDef& song = src.song;
  const int channels = static_cast<int>(song.channels.size());
  const size_t faultsBefore = d.errors.size();  // the cells' faults are all named before the build stops
  // Compares counts, because d may already hold faults from before this build.
  auto faulty = [&] { return d.errors.size() != faultsBefore; };
  // Always returns false, so a check can report and leave in one statement; the gathering checks
  // ignore the result and go on.
  auto at = [&](const std::string& file, int line, const std::string& m) {
    d.error(file, line, m);
    return false;
  };

  // Pattern numbers in the order of first use.
  std::map<std::string, const PatternDef*> byName;
  for (const PatternDef& p : src.patterns) byName[p.name] = &p;
  std::map<std::string, int> numberOf;
  std::vector<const PatternDef*> numbered;
  s3m::Module& m = t.module;
  for (const std::string& name : song.orderNames) {
    auto it = byName.find(name);
    if (it == byName.end()) {
      at(song.file, song.orderLine, "the order list names \"" + name + "\", but there is no patterns/" + name + ".txt");
      continue;
    }
    // The orders a, b, a give a number 0 and b number 1, and the module's order list becomes 0, 1,
    // 0.
    if (!numberOf.count(name)) {
      numberOf[name] = static_cast<int>(numbered.size());
      numbered.push_back(it->second);
      t.patternNames.push_back(name);
    }
    // A number above 255 would wrap here, but the limit of 100 patterns below returns before the
    // list is put to use.
    m.orders.push_back(static_cast<uint8_t>(numberOf[name]));
  }
  for (const PatternDef& p : src.patterns)
    if (!numberOf.count(p.name)) at(p.file, 1, "the pattern is not in the order list of " + song.file);
  if (faulty()) return false;
  if (numbered.size() > 100) return at(song.file, song.orderLine, "more than 100 patterns; pattern numbers go up to 99");
  if (song.orderNames.size() > 254) return at(song.file, song.orderLine, "more than 254 orders");

  m.title = song.title;
  m.initialSpeed = static_cast<uint8_t>(song.speed);
  m.initialTempo = static_cast<uint8_t>(song.tempo);
  m.channelCount = channels;
  m.channelSettings.fill(s3m::kChannelUnused);
  int left = 0, right = 0;
  // Left channels count up from 0 and right ones from 8: left, right, right, left gives 0, 8, 9,
  // 1. parseSong's limit of 8 a side keeps the left numbers out of the right's range.
  for (int c = 0; c < channels; ++c) m.channelSettings[static_cast<size_t>(c)] = static_cast<uint8_t>(song.channels[static_cast<size_t>(c)].right ? 8 + right++ : left++);

  // Samples.
  for (const InstrumentDef& d : src.instruments) {
    // Inside this loop d is the instrument and hides the Diagnostics; `at` still reports to the
    // latter, which it captured earlier.
    s3m::Sample s = synthesize(d);
    // A looping sample counts only up to its loop end: a loop end of 4096 costs 4097 bytes with
    // the loader's extra one.
    const uint32_t upload = s.loop ? s.loopEnd : static_cast<uint32_t>(s.data.size());
    if (upload > kMaxSampleBytes) return at(d.file, d.line, "the sample has " + std::to_string(upload) + " bytes; the loader takes at most 65,534");
    if (s.loop && s.loopEnd == 0) return at(d.file, d.line, "a looping sample needs a loop end above 0");
    t.sampleMemoryBytes += upload + 1;
    m.samples.push_back(std::move(s));
  }
  // A total above the budget means there is at least one instrument, so back() is valid.
  if (t.sampleMemoryBytes > kSampleMemoryBudgetBytes)
    return at(src.instruments.back().file, src.instruments.back().line,
              "the samples take " + std::to_string(t.sampleMemoryBytes) + " bytes of card memory; keep them within " + std::to_string(kSampleMemoryBudgetBytes));

  // Patterns, cell by cell.
  const size_t instrumentCount = src.instruments.size();
  for (const PatternDef* p : numbered) {
    for (int r = 0; r < s3m::kRowsPerPattern; ++r) {
      for (int c = 0; c < channels; ++c) {
        const s3m::Cell& cell = p->cells[static_cast<size_t>(r * channels + c)];
        const int line = p->rowLines[static_cast<size_t>(r)];
        const std::string where = "channel " + std::to_string(c + 1) + ": ";
        // Instruments are numbered from 1 and 0 means none, so only a number above the count is
        // wrong. The visitor below relies on this when it indexes with i - 1.
        if (cell.instrument > instrumentCount)
          at(p->file, line, where + "instrument " + std::to_string(cell.instrument) + " is not in the instruments file");
        // The two special note bytes are not pitches and must not reach the period table. G#0 has
        // period 4304 and is refused; A-0 with 4064 still fits.
        if (cell.note != s3m::kNoNote && cell.note != s3m::kKeyOff && periodOfNote(cell.note) > kLargestCellPeriod)
          at(p->file, line, where + "notes below A-0 do not fit the player's pattern cells");
        if (cell.command != s3m::kNoCommand) {
          const std::string fault = commandFault(cell, m.orders.size());
          if (!fault.empty()) at(p->file, line, where + fault);
        }
      }
    }
    // Added in the sequence of `numbered`, so a pattern's index here is the number that m.orders
    // uses.
    m.patterns.push_back({p->cells});
  }
  if (faulty()) return false;
  // 15 patterns of 8 channels would take 38,400 bytes, above the budget of 35,840.
  t.patternMemoryBytes = static_cast<uint32_t>(numbered.size()) * static_cast<uint32_t>(channels) * kPatternBytesPerChannel;
  if (t.patternMemoryBytes > kPatternMemoryBudgetBytes)
    return at(song.file, song.orderLine,
              std::to_string(numbered.size()) + " patterns of " + std::to_string(channels) + " channels take " + std::to_string(t.patternMemoryBytes) +
                  " bytes of the player's memory; keep them within " + std::to_string(kPatternMemoryBudgetBytes) + " (reuse patterns in the order list)");

  // The song as played: where it loops, and arpeggios on instruments tuned off the period table.
  std::vector<int> instrumentIn(static_cast<size_t>(channels), 0);
  std::string walkError;
  bool ok = walk(m, t.walk, &walkError, [&](int, int pattern, int row) {
    const PatternDef* p = numbered[static_cast<size_t>(pattern)];
    for (int c = 0; c < channels; ++c) {
      const s3m::Cell& cell = p->cells[static_cast<size_t>(row * channels + c)];
      // The instrument carries over rows and patterns until another is named, so a J cell without
      // one is judged by the last one its channel played. That is why this check follows the walk
      // and not the pattern files.
      if (cell.instrument) instrumentIn[static_cast<size_t>(c)] = cell.instrument;
      const int i = instrumentIn[static_cast<size_t>(c)];
      if (cell.command == kCmdJ && i > 0 && src.instruments[static_cast<size_t>(i - 1)].rateHz != kPeriodTableC2SpeedHz)
        return at(p->file, p->rowLines[static_cast<size_t>(row)],
                  "channel " + std::to_string(c + 1) + ": the replay's arpeggio plays the period table's pitches; instrument " + std::to_string(i) +
                      " has a rate other than 8363");
    }
    return true;
  });
  // An empty walkError means the visitor stopped the walk and has already reported its cell; a
  // second report would double the fault.
  if (!ok) return walkError.empty() ? false : at(song.file, song.orderLine, walkError);

  std::string error;
  t.bytes = s3m::writeModule(m, &error, &t.layout);
  if (t.bytes.empty()) return at(song.file, 1, error);
  // Each sample and pattern has a parapointer of 2 bytes: 10 samples and 14 patterns add 48. The
  // order count comes from the layout, so this has to follow writeModule.
  const uint32_t headerEnd = s3m::kHeaderBytes + t.layout.orderCount + 2u * static_cast<uint32_t>(m.samples.size() + m.patterns.size());
  if (headerEnd > kLoaderHeaderBytes) return at(song.file, song.orderLine, "the header, orders and parapointers exceed the 1,341 bytes the loader reads");
  return true;
}

}  // namespace tune
