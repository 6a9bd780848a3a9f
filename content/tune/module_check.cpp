/*
 * Walks an S3M module's bytes by the loader's rules and reports what will be clamped, dropped or
 * refused, along with the figures it arrives at. checkModule takes the signature, channels, order
 * list, instruments, patterns and memory in that order, since the channel count decides which
 * pattern events matter and the order list which patterns take memory. Reader turns reads past the
 * end into fill bytes, so a bad pointer ends in a warning. Problems are gathered as lists of
 * numbers, one message for each kind.
 */
#include "content/tune/module_check.h"

#include <algorithm>
#include <array>

#include "magazine/player/loader_limits.h"

namespace tune {
namespace {
using namespace player;
using namespace player::loader_limits;

constexpr uint32_t kOrdNum = 0x20, kInsNum = 0x22, kChannelSettings = 0x40, kOrders = 0x60;
constexpr uint8_t kOrderEnd = 0xFF, kOrderMarker = 0xFE;
constexpr uint32_t kType = 0x00, kSampleParapointer = 0x0E, kLength = 0x10, kLoopEnd = 0x18, kFlags = 0x1F;
constexpr uint8_t kFlagLoop = 0x01, kFlagStereo = 0x02, kFlag16Bit = 0x04;

// Puts a comma where the digits still to come are a multiple of three: in 65534 that is at i = 2,
// giving "65,534". The test on i keeps a six-digit number from starting with a comma.
std::string thousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// "3, 5 and 9" (the first few, and how many more).
std::string numbers(const std::vector<int>& list) {
  std::string out;
  // With nine numbers none of the eight shown is the list's last, so commas join them and " and 1
  // more" follows.
  const size_t shown = std::min<size_t>(list.size(), 8);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += i + 1 == list.size() ? " and " : ", ";
    out += std::to_string(list[i]);
  }
  if (list.size() > shown) out += " and " + std::to_string(list.size() - shown) + " more";
  return out;
}

std::string plural(const std::vector<int>& list, const char* one, const char* many) {
  return std::string(list.size() == 1 ? one : many) + " " + numbers(list);
}

// Keeps a reference, so the vector must outlive it. The header calls give 0 from kHeaderBytes on
// even where the file has bytes; byte and word reach the whole file.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& m) : m_(m) {}
  // Bytes past the file's end read as `fill`, as the loader's reads leave them.
  uint8_t byte(uint64_t o, uint8_t fill = 0) const { return o < m_.size() ? m_[o] : fill; }
  uint16_t word(uint64_t o) const { return static_cast<uint16_t>(byte(o) | byte(o + 1) << 8); }
  // The header as read: its first kHeaderBytes, the rest 0.
  uint8_t header(uint32_t o) const { return o < kHeaderBytes ? byte(o) : 0; }
  uint16_t headerWord(uint32_t o) const { return static_cast<uint16_t>(header(o) | header(o + 1) << 8); }
  uint64_t size() const { return m_.size(); }

 private:
  const std::vector<uint8_t>& m_;
};
}  // namespace

// Test: ModuleCheck.SaysWhatTheLoaderDoesWithEachModule
ModuleFigures checkModule(const std::vector<uint8_t>& module, const std::string& file, Diagnostics& d, uint32_t freeParagraphs) {
  // 0 is the declaration's default argument, so it cannot be used to ask about a machine with no
  // memory left.
  if (freeParagraphs == 0) freeParagraphs = kDefaultFreeParagraphs;
  ModuleFigures f;
  const Reader r(module);
  f.scrm = module.size() >= 48 && std::equal(module.begin() + 44, module.begin() + 48, "SCRM");
  if (!f.scrm) {
    d.error(file, 0, module.empty() ? "is empty: the player finds no S3M module in it and plays nothing"
                                    : "is not an S3M module (no \"SCRM\" at byte 44): the player finds no song in it");
    f.memoryAvailableBytes = freeParagraphs * 16u;
    return f;
  }

  // Channels: up to the last of the first 16 that is used.
  f.channels = 1;
  // Gaps are included: with channels 1 and 5 alone in use the count is 5. A setting of 80h to FEh
  // counts here, while the loop for channels 17 to 32 takes those below 80h.
  for (int c = 0; c < kLoadedChannels; ++c)
    if (r.header(kChannelSettings + c) != 0xFF) f.channels = c + 1;
  std::vector<int> beyond;
  for (int c = kLoadedChannels; c < 32; ++c)
    if (r.header(kChannelSettings + c) < 0x80) beyond.push_back(c + 1);
  if (!beyond.empty())
    d.warning(file, 0, "uses " + plural(beyond, "channel", "channels") + "; the player plays channels 1 to 16 only");

  // The order list, as readOrderList keeps it.
  const uint16_t ordNum = r.headerWord(kOrdNum);
  std::array<uint8_t, 256> orderList;
  orderList.fill(kOrderEnd);
  // The count for a list without an end mark: OrdNum less 2, in 8 bits. An end mark replaces it
  // with the number of entries stored. Entries 0, 1, FEh, 2, FFh, FFh give 3; six patterns with no
  // end mark give 4.
  int orderCount = static_cast<uint8_t>(ordNum - 2);
  int stored = 0;
  bool ended = false;
  std::vector<int> dropped;
  // The low byte of OrdNum limits this to 255 entries, so stored stays inside the 256 of
  // orderList.
  for (int i = 0; i < (ordNum & 0xFF); ++i) {
    const uint8_t entry = r.header(kOrders + i);
    if (entry == kOrderEnd) {
      orderCount = stored;
      ended = true;
      break;
    }
    // Markers and numbers too high leave no gap: the next entry kept takes their place.
    if (entry == kOrderMarker) continue;
    if (entry >= kPatternNumbers) {
      dropped.push_back(entry);
      continue;
    }
    orderList[static_cast<size_t>(stored++)] = entry;
  }
  if (!ended && orderCount > stored) orderCount = stored;
  if (!dropped.empty())
    d.warning(file, 0, "its order list names " + plural(dropped, "pattern", "patterns") +
                           "; the player has patterns 0 to 99 and leaves those out");
  f.orders = orderCount;
  int largest = 0;
  for (int i = 0; i < orderCount; ++i) largest = std::max<int>(largest, orderList[static_cast<size_t>(i)]);
  const int patternCount = largest + 1;

  // Instruments and their samples, as loadInstrument takes them.
  const uint16_t insNum = r.headerWord(kInsNum);
  f.instruments = std::min<int>(insNum, kMaxInstruments);
  if (insNum > kMaxInstruments)
    d.warning(file, 0, "has " + std::to_string(insNum) + " instruments; the player loads the first 99");
  std::vector<int> noPointer, recordPastEnd, adlib, wide, stereo, cut, noRoom, dataPastEnd;
  uint32_t cutLength = 0;  // the last cut sample's length, for the message
  bool cutWide = false;
  uint32_t cardWrite = 0;
  for (int i = 1; i <= f.instruments; ++i) {
    // The pointers follow the order list, so their place depends on all 16 bits of OrdNum. With
    // OrdNum 4, instrument 3 has its pointer at 60h + 4 + 4 = 68h.
    const uint32_t pointerAt = kOrders + ordNum + 2u * static_cast<uint32_t>(i - 1);
    if (pointerAt + 2 > kHeaderBytes) {
      noPointer.push_back(i);
      continue;
    }
    const uint64_t record = 16ull * r.headerWord(pointerAt);
    // No reason to stop: the missing bytes read as 0, and if the length is among them the
    // instrument is skipped below.
    if (record + kRecordReadBytes > r.size()) recordPastEnd.push_back(i);
    auto at = [&](uint32_t o) { return o < kRecordReadBytes ? r.byte(record + o) : uint8_t{0}; };
    auto word = [&](uint32_t o) { return static_cast<uint16_t>(at(o) | at(o + 1) << 8); };
    const uint16_t length = word(kLength);
    if (length == 0) continue;
    if (at(kType) != 1) {
      if (at(kType) >= 2) adlib.push_back(i);
      continue;
    }
    const uint8_t flags = at(kFlags);
    const bool loop = flags & kFlagLoop;
    const uint16_t loopEnd = word(kLoopEnd);
    // Counted in samples, not bytes. A looped sample goes up to its loop end; what follows the
    // loop is not counted.
    uint32_t upload = loop && loopEnd != 0 ? loopEnd : length;
    const uint32_t bytesPerSample = flags & kFlag16Bit ? 2 : 1;
    if (flags & kFlag16Bit) wide.push_back(i);
    if (flags & kFlagStereo) stereo.push_back(i);
    // Gives 65,535 / 1 - 1 = 65,534 for 8-bit samples and 65,535 / 2 - 1 = 32,766 for 16-bit ones.
    const uint32_t most = 0xFFFF / bytesPerSample - 1;
    const uint32_t stored = static_cast<uint32_t>(word(kLength)) | static_cast<uint32_t>(word(kLength + 2)) << 16;
    // The warning goes by the full 32-bit length, the upload by its low word: 70,000 bytes without
    // a loop are reported as cut, and upload is 70,000 - 65,536 = 4,464.
    if (stored > most) cut.push_back(i), cutLength = stored, cutWide = bytesPerSample == 2;
    upload = std::min(upload, most);
    // A 16-bit sample also takes one card byte per sample, as its high bytes alone are used; its
    // size in the file, further down, is doubled. A sample that does not fit leaves cardWrite
    // unchanged, so a smaller one after it may still find room.
    if (cardWrite + upload + 1 > kCardMemoryBytes) {
      noRoom.push_back(i);
      continue;
    }
    cardWrite += upload + 1;
    const uint64_t data = 16ull * word(kSampleParapointer);
    if (data + static_cast<uint64_t>(upload) * bytesPerSample > r.size()) dataPastEnd.push_back(i);
  }
  f.cardBytes = cardWrite;
  if (!noPointer.empty())
    d.warning(file, 0, plural(noPointer, "instrument", "instruments") + ": the pointer lies past the " +
                           thousands(kHeaderBytes) + " header bytes the player reads; not loaded, silent");
  if (!recordPastEnd.empty())
    d.warning(file, 0, plural(recordPastEnd, "instrument", "instruments") + ": the record lies past the end of the file; read as zeros");
  if (!adlib.empty()) d.warning(file, 0, plural(adlib, "instrument", "instruments") + ": not a sample (an FM instrument); silent");
  if (!wide.empty())
    d.warning(file, 0, plural(wide, "instrument", "instruments") +
                           ": a 16-bit sample; the player plays 8-bit samples and takes its high bytes");
  if (!stereo.empty())
    d.warning(file, 0, plural(stereo, "instrument", "instruments") + ": a stereo sample; the player plays mono and takes its left channel");
  if (!cut.empty())
    d.warning(file, 0, plural(cut, "instrument", "instruments") + ": a sample of " + thousands(cutLength) +
                           (cutWide ? " samples" : " bytes") + "; the player reads 16 bits of a length and takes at most " +
                           (cutWide ? "32,766 16-bit samples" : "65,534 bytes") + " (save it shorter)");
  if (!noRoom.empty())
    d.warning(file, 0, plural(noRoom, "instrument", "instruments") + ": no room left in the card's 1 MB; left out, silent");
  if (!dataPastEnd.empty())
    d.warning(file, 0, plural(dataPastEnd, "instrument", "instruments") +
                           ": the sample runs past the end of the file; the rest plays as silence");

  // Patterns, as loadPatterns unpacks them.
  const uint32_t pointers = kOrders + ordNum + 2u * insNum;
  // Looks two entries past the orders played. After an end mark these are FFh; without one they
  // can be patterns, which then take memory if their number is not above the largest played.
  const int listedUpTo = std::min(orderCount + 2, 256);
  auto listed = [&](int p) {
    for (int i = 0; i < listedUpTo; ++i)
      if (orderList[static_cast<size_t>(i)] == p) return true;
    return false;
  };
  std::vector<int> patternPastEnd, badNotes, loudVolumes;
  for (int p = 0; p < patternCount; ++p) {
    if (!listed(p)) continue;
    // Counted before the pointer is looked at: a pattern whose pointer is 0, or lies past the
    // header bytes, is empty but still takes its memory.
    ++f.patterns;
    const uint16_t pointer = r.headerWord(pointers + 2u * static_cast<uint32_t>(p));
    if (pointer == 0) continue;
    const uint64_t at = 16ull * pointer;
    const uint16_t packedBytes = r.word(at);
    if (at + 2 + packedBytes > r.size()) patternPastEnd.push_back(p);
    uint32_t k = 0;
    // Past the packed bytes this gives 0, which ends a row, so the 64 rows come to an end whatever
    // the data holds.
    auto next = [&]() -> uint8_t { return k < packedBytes ? r.byte(at + 2 + k++) : (k++, uint8_t{0}); };
    bool noteFault = false, volumeFault = false;
    for (int row = 0; row < 64; ++row) {
      while (uint8_t b = next()) {
        // Events of channels that are not played must still be read to their last byte, or the
        // next event would be read from the wrong place. They just raise no warning.
        const bool kept = (b & 0x1F) < f.channels;
        if (b & 0x20) {
          const uint8_t n = next();
          next();
          // Octave in the high four bits, note in the low: 7Bh is the highest accepted, 4Ch fails
          // on note 12 and 80h on octave 8. FEh and FFh are not pitches and pass.
          if (kept && n != 0xFE && n != 0xFF && ((n >> 4) > 7 || (n & 0x0F) > 11)) noteFault = true;
        }
        if (b & 0x40) {
          const uint8_t v = next();
          if (kept && v > 64 && v != 0xFF) volumeFault = true;
        }
        if (b & 0x80) next(), next();
      }
    }
    if (noteFault) badNotes.push_back(p);
    if (volumeFault) loudVolumes.push_back(p);
  }
  if (!patternPastEnd.empty())
    d.warning(file, 0, plural(patternPastEnd, "pattern", "patterns") + ": runs past the end of the file; its missing rows are empty");
  if (!badNotes.empty())
    d.warning(file, 0, plural(badNotes, "pattern", "patterns") + ": notes past B-7 or of no note name; the player drops them");
  if (!loudVolumes.empty())
    d.warning(file, 0, plural(loudVolumes, "pattern", "patterns") + ": volumes above 64; the player plays them at 64");
  if (orderCount == 0) d.error(file, 0, "its order list plays no pattern: the player has no song to play");

  // Conventional memory at the load's largest: the names, the pattern staging block (where the
  // sample staging block was) and every pattern's cells and volumes, each with its DOS header.
  const uint32_t namesParagraphs = kNameBytes * static_cast<uint32_t>(f.instruments) / 16 + 1;
  const uint32_t patternParagraphs = static_cast<uint32_t>(f.channels) * (kCellParagraphsPerChannel + kVolumeParagraphsPerChannel);
  // The paragraphs added are block headers: one each for the names and the staging block, two for
  // each pattern (cells and volumes), less one in all. Ten patterns make 22 blocks and 21 header
  // paragraphs.
  const uint32_t peak = (namesParagraphs + 1) + (kStagingParagraphs + 1u) + static_cast<uint32_t>(f.patterns) * (patternParagraphs + 2) - 1;
  f.memoryNeededBytes = peak * 16u;
  f.memoryAvailableBytes = freeParagraphs * 16u;
  if (peak > freeParagraphs)
    d.error(file, 0, "needs " + thousands(f.memoryNeededBytes) + " bytes of conventional memory (" + std::to_string(f.patterns) +
                         " patterns of " + std::to_string(f.channels) + " channels at " +
                         thousands(patternParagraphs * 16u) + " bytes each, " + std::to_string(f.instruments) +
                         " instruments' names and a 64 KB staging block); the player has " +
                         thousands(f.memoryAvailableBytes) + ": it prints \"Not enough memory!\" and plays nothing");
  return f;
}

}  // namespace tune
