#include "tests/support/s3m_row_walk.h"

#include <array>
#include <cstddef>
#include <map>

namespace {

using std::size_t;

// Where the header keeps what the walk reads, and the order list's two special entries.
constexpr size_t kOrdNumAt = 0x20, kInsNumAt = 0x22, kPatNumAt = 0x24, kSignatureAt = 0x2C, kInitialSpeedAt = 0x31,
                 kInitialTempoAt = 0x32, kChannelSettingsAt = 0x40, kOrdersAt = 0x60;
constexpr uint8_t kEndOfList = 255, kMarker = 254;
constexpr int kChannels = 32, kRowsPerPattern = 64;
// A channel setting with bit 7 set is a disabled channel (255: unused).
constexpr uint8_t kChannelDisabled = 0x80;
// A packed pattern's lead byte: the channel in bits 4-0, then which fields follow it.
constexpr uint8_t kChannelBits = 0x1F, kNoteAndInstrumentFollow = 0x20, kVolumeFollows = 0x40, kCommandFollows = 0x80;
// Command bytes: 1 = A ... 26 = Z.
constexpr uint8_t kSetSpeed = 'A' - '@', kJumpToOrder = 'B' - '@', kBreakToRow = 'C' - '@', kSpecial = 'S' - '@',
                  kSetTempo = 'T' - '@';
constexpr uint8_t kPatternLoop = 0xB, kPatternDelay = 0xE;  // S's sub-commands, the info's high nibble
constexpr uint8_t kLowestTempo = 0x21;                      // T below it sets nothing
// What the walk starts with where the header's value is none a command could set.
constexpr uint8_t kDefaultSpeed = 6, kDefaultTempo = 125;
constexpr double kTickSecondsAtTempo1 = 2.5;  // a tick lasts 2.5 / tempo seconds

// The file, read only within its bytes: past its end every byte reads as 0.
struct Bytes {
  const std::vector<uint8_t>& b;
  uint8_t byte(size_t at) const { return at < b.size() ? b[at] : 0; }
  unsigned word(size_t at) const { return byte(at) | (byte(at + 1) << 8); }
};

struct Command {
  uint8_t command = 0, info = 0;
};
using PatternCommands = std::array<std::array<Command, kChannels>, kRowsPerPattern>;

// The commands of the packed pattern at parapointer `pointer`: a length word that counts itself,
// then row after row of events, each row ended by a 0 byte. Bytes past the length or the file end
// the rows; no parapointer (0) is 64 empty rows.
PatternCommands readPattern(const Bytes& file, unsigned pointer) {
  PatternCommands rows{};
  if (pointer == 0) return rows;
  const size_t start = 16u * pointer;
  const size_t end = start + file.word(start);
  size_t at = start + 2;
  auto next = [&]() -> uint8_t { return at < end ? file.byte(at++) : 0; };
  for (int r = 0; r < kRowsPerPattern; ++r)
    while (uint8_t lead = next()) {
      if (lead & kNoteAndInstrumentFollow) next(), next();
      if (lead & kVolumeFollows) next();
      if (lead & kCommandFollows) {
        Command& c = rows[static_cast<size_t>(r)][lead & kChannelBits];
        c.command = next();
        c.info = next();
      }
    }
  return rows;
}

struct Song {
  std::vector<uint8_t> orders;  // the list up to its first 255
  unsigned patNum = 0;
  size_t patternPointers = 0;   // where the patterns' parapointers start
  std::array<bool, kChannels> playing{};
  uint8_t speed = kDefaultSpeed, tempo = kDefaultTempo;
  std::map<unsigned, PatternCommands> patterns;

  const PatternCommands& pattern(const Bytes& file, unsigned number) {
    auto p = patterns.find(number);
    if (p != patterns.end()) return p->second;
    unsigned pointer = number < patNum ? file.word(patternPointers + 2u * number) : 0;
    return patterns.emplace(number, readPattern(file, pointer)).first->second;
  }
  // The first position from `p` on that names a pattern; past the list's end the list starts again.
  // -1: the list names none.
  int playableFrom(size_t p) const {
    for (size_t tried = 0; tried <= orders.size(); ++tried, ++p) {
      if (p >= orders.size()) p = 0;
      if (p < orders.size() && orders[p] != kMarker) return static_cast<int>(p);
    }
    return -1;
  }
  // The position as the player numbers the list: the markers before it take no number.
  unsigned numbered(size_t p) const {
    unsigned n = 0;
    for (size_t i = 0; i < p; ++i) n += orders[i] != kMarker;
    return n;
  }
};

bool readSong(const Bytes& file, Song& s) {
  if (file.b.size() < kOrdersAt || file.byte(kSignatureAt) != 'S' || file.byte(kSignatureAt + 1) != 'C' ||
      file.byte(kSignatureAt + 2) != 'R' || file.byte(kSignatureAt + 3) != 'M')
    return false;
  const unsigned ordNum = file.word(kOrdNumAt), insNum = file.word(kInsNumAt);
  s.patNum = file.word(kPatNumAt);
  s.patternPointers = kOrdersAt + ordNum + 2u * insNum;
  for (unsigned i = 0; i < ordNum && kOrdersAt + i < file.b.size(); ++i) {
    uint8_t entry = file.byte(kOrdersAt + i);
    if (entry == kEndOfList) break;
    s.orders.push_back(entry);
  }
  for (int c = 0; c < kChannels; ++c) s.playing[static_cast<size_t>(c)] = !(file.byte(kChannelSettingsAt + static_cast<size_t>(c)) & kChannelDisabled);
  if (uint8_t speed = file.byte(kInitialSpeedAt)) s.speed = speed;
  if (uint8_t tempo = file.byte(kInitialTempoAt); tempo >= kLowestTempo) s.tempo = tempo;
  return true;
}

// A break's row, two decimal digits in the info's nibbles; one past the pattern starts it at its top.
unsigned breakRowOf(uint8_t info) {
  unsigned row = 10u * (info >> 4) + (info & 0x0F);
  return row < kRowsPerPattern ? row : 0;
}

}  // namespace

std::vector<WalkedRow> walkS3mRows(const std::vector<uint8_t>& module, double seconds) {
  std::vector<WalkedRow> out;
  const Bytes file{module};
  Song song;
  if (!readSong(file, song)) return out;
  int position = song.playableFrom(0);
  if (position < 0) return out;
  unsigned row = 0, loopStart = 0, loopsLeft = 0;
  unsigned speed = song.speed, tempo = song.tempo;
  double now = 0;
  while (now < seconds) {
    const unsigned pattern = song.orders[static_cast<size_t>(position)];
    out.push_back({song.numbered(static_cast<size_t>(position)), pattern, row, now});
    const auto& commands = song.pattern(file, pattern)[row];
    int jumpTo = -1, breakTo = -1, delay = -1;
    bool loopBack = false;
    for (int c = 0; c < kChannels; ++c) {
      if (!song.playing[static_cast<size_t>(c)]) continue;
      const Command& k = commands[static_cast<size_t>(c)];
      const uint8_t x = k.info & 0x0F;
      if (k.command == kSetSpeed && k.info != 0) speed = k.info;
      else if (k.command == kSetTempo && k.info >= kLowestTempo) tempo = k.info;
      else if (k.command == kJumpToOrder) jumpTo = k.info;
      else if (k.command == kBreakToRow) breakTo = static_cast<int>(breakRowOf(k.info));
      else if (k.command == kSpecial && (k.info >> 4) == kPatternDelay && delay < 0) delay = x;
      else if (k.command == kSpecial && (k.info >> 4) == kPatternLoop) {
        if (x == 0) {
          loopStart = row;
        } else if (loopsLeft == 0) {
          loopsLeft = x;
          loopBack = true;
        } else {
          loopBack = --loopsLeft > 0;
        }
      }
    }
    // The row plays once and then as many times again as its delay says, its notes not struck again.
    now += speed * (1.0 + (delay > 0 ? delay : 0)) * kTickSecondsAtTempo1 / tempo;
    if (loopBack) {
      row = loopStart;
      continue;
    }
    if (jumpTo >= 0 || breakTo >= 0 || ++row == kRowsPerPattern) {
      position = song.playableFrom(jumpTo >= 0 ? static_cast<size_t>(jumpTo) : static_cast<size_t>(position) + 1);
      row = breakTo >= 0 ? static_cast<unsigned>(breakTo) : 0;
      loopStart = 0;
      loopsLeft = 0;
    }
  }
  return out;
}
