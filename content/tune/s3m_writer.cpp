/*
 * Builds the bytes of an S3M module in one growing buffer. writeModule has checkModule refuse what
 * does not fit, then lays down the header, blank pointer tables and instrument records, packed
 * patterns and sample data, noting offsets in a Layout. With the offsets known, it goes back to
 * fill in records and pointers. Records and patterns come before the samples, which helps keep
 * them within reach of 16-bit pointers. A failure returns an empty vector and leaves the caller's
 * Layout untouched.
 */
#include "content/tune/s3m_writer.h"

#include <algorithm>

namespace s3m {
namespace {

// Header fields, as offsets from the module's first byte.
constexpr size_t kTitle = 0x00, kTitleBytes = 28;
constexpr size_t kEofMark = 0x1C, kFileType = 0x1D, kOrdNum = 0x20, kInsNum = 0x22, kPatNum = 0x24;
constexpr size_t kFlags = 0x26, kTrackerVersion = 0x28, kSampleFormat = 0x2A, kSignature = 0x2C;
constexpr size_t kGlobalVolume = 0x30, kInitialSpeed = 0x31, kInitialTempo = 0x32, kMasterVolume = 0x33;
constexpr size_t kDefaultPan = 0x35, kChannelSettings = 0x40, kOrders = 0x60;
constexpr uint8_t kModuleFileType = 16;
constexpr uint16_t kTrackerVersionValue = 0x1320;
constexpr uint16_t kUnsignedSamples = 2;
constexpr uint8_t kNoPanTable = 0;

// Instrument record fields.
constexpr size_t kType = 0x00, kFileName = 0x01, kFileNameBytes = 12, kMemSegHigh = 0x0D, kMemSegLow = 0x0E;
constexpr size_t kLength = 0x10, kLoopBegin = 0x14, kLoopEnd = 0x18, kVolume = 0x1C, kPack = 0x1E;
constexpr size_t kSampleFlags = 0x1F, kC2Speed = 0x20, kSampleName = 0x30, kSampleNameBytes = 28;
constexpr size_t kSampleSignature = 0x4C;
constexpr uint8_t kSampleType = 1;
constexpr uint8_t kLoopFlag = 0x01;

// Packed event flags: the channel in bits 4-0.
constexpr uint8_t kHasNote = 0x20, kHasVolume = 0x40, kHasCommand = 0x80;

// Low byte first. Bits above the 16th are dropped silently, and the two bytes must already exist,
// as the buffer is not grown here.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Writes no terminator: the zero after a text is the buffer's own fill, so the title and sample
// name are allowed one byte less than their fields.
void putText(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t bytes) {
  std::copy_n(s.begin(), std::min(s.size(), bytes), b.begin() + static_cast<std::ptrdiff_t>(at));
}
// 100 bytes become (100 + 15) / 16 * 16 = 112; 112 stay 112.
void padToParagraph(std::vector<uint8_t>& b) { b.resize((b.size() + kParagraphBytes - 1) / kParagraphBytes * kParagraphBytes, 0); }

// Returns false so that a check can report and leave in one statement. With a null error the
// message is lost.
bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Stops at the first fault. packPattern depends on the cell count tested here, as it indexes the
// cells without a test of its own.
bool checkModule(const Module& m, std::string* error) {
  if (m.title.size() > kTitleBytes - 1) return fail(error, "the title is longer than 27 characters");
  if (m.channelCount < 1 || m.channelCount > kMaxChannels) return fail(error, "the channel count must be 1..32");
  if (m.orders.empty()) return fail(error, "the order list is empty");
  if (m.orders.size() > 254) return fail(error, "more than 254 orders");
  if (m.samples.empty() || m.samples.size() > 99) return fail(error, "the instrument count must be 1..99");
  if (m.patterns.empty() || m.patterns.size() > 100) return fail(error, "the pattern count must be 1..100");
  for (const Sample& s : m.samples) {
    if (s.name.size() > kSampleNameBytes - 1) return fail(error, "sample name \"" + s.name + "\" is longer than 27 characters");
    if (s.fileName.size() > kFileNameBytes) return fail(error, "sample file name \"" + s.fileName + "\" is longer than 12 characters");
    if (s.volume > 64) return fail(error, "sample \"" + s.name + "\" has a volume above 64");
    // The loop end is exclusive, so it may equal the data size: 100 bytes can loop from 0 to 100.
    if (s.loop && (s.loopBegin >= s.loopEnd || s.loopEnd > s.data.size()))
      return fail(error, "sample \"" + s.name + "\" has a loop outside its data");
  }
  for (size_t p = 0; p < m.patterns.size(); ++p)
    if (m.patterns[p].cells.size() != static_cast<size_t>(kRowsPerPattern * m.channelCount))
      return fail(error, "pattern " + std::to_string(p) + " does not hold 64 rows of " + std::to_string(m.channelCount) + " cells");
  // With at most 100 patterns, this also refuses FEh and FFh among the orders; the end marker is
  // added by writeModule.
  for (uint8_t o : m.orders)
    if (o >= m.patterns.size()) return fail(error, "the order list names pattern " + std::to_string(o) + ", which does not exist");
  return true;
}

}  // namespace

std::vector<uint8_t> packPattern(const Pattern& pattern, int channelCount) {
  std::vector<uint8_t> out;
  for (int r = 0; r < kRowsPerPattern; ++r) {
    for (int c = 0; c < channelCount; ++c) {
      const Cell& cell = pattern.cells[static_cast<size_t>(r * channelCount + c)];
      if (cell.empty()) continue;
      // Note and instrument share a flag and are written together: an instrument alone goes out
      // with FFh as its note.
      const bool note = cell.note != kNoNote || cell.instrument != 0;
      const bool volume = cell.volume != kNoVolume;
      const bool command = cell.command != kNoCommand;
      // A cell that is not empty sets at least one flag, so this byte is not 0 even on channel 0,
      // where a 0 would end the row. Note 40h, instrument 1 and volume 32 on channel 2 give 62h,
      // 40h, 01h, 20h.
      out.push_back(static_cast<uint8_t>(c | (note ? kHasNote : 0) | (volume ? kHasVolume : 0) | (command ? kHasCommand : 0)));
      if (note) {
        out.push_back(cell.note);
        out.push_back(cell.instrument);
      }
      if (volume) out.push_back(cell.volume);
      if (command) {
        out.push_back(cell.command);
        out.push_back(cell.info);
      }
    }
    out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> writeModule(const Module& m, std::string* error, Layout* layoutOut) {
  if (!checkModule(m, error)) return {};
  Layout layout;
  // The order list ends with the marker and is kept even in length, as trackers of the format
  // write it.
  std::vector<uint8_t> orders = m.orders;
  orders.push_back(kOrderEnd);
  // Three orders and the marker make 4 entries; four orders make 5, and a second marker brings
  // them to 6.
  if (orders.size() % 2) orders.push_back(kOrderEnd);
  layout.orderCount = static_cast<uint16_t>(orders.size());

  const size_t insNum = m.samples.size(), patNum = m.patterns.size();
  std::vector<uint8_t> b(kOrders + orders.size() + 2 * insNum + 2 * patNum, 0);
  putText(b, kTitle, m.title, kTitleBytes - 1);
  b[kEofMark] = 0x1A;
  b[kFileType] = kModuleFileType;
  put16(b, kOrdNum, layout.orderCount);
  put16(b, kInsNum, static_cast<uint32_t>(insNum));
  put16(b, kPatNum, static_cast<uint32_t>(patNum));
  put16(b, kFlags, 0);
  put16(b, kTrackerVersion, kTrackerVersionValue);
  put16(b, kSampleFormat, kUnsignedSamples);
  putText(b, kSignature, "SCRM", 4);
  b[kGlobalVolume] = m.globalVolume;
  b[kInitialSpeed] = m.initialSpeed;
  b[kInitialTempo] = m.initialTempo;
  b[kMasterVolume] = m.masterVolume;
  b[kDefaultPan] = kNoPanTable;
  // All 32 are copied, whatever channelCount is. Module's default of 0 is a channel in use, so the
  // caller must set the others to kChannelUnused.
  for (int c = 0; c < kMaxChannels; ++c) b[kChannelSettings + static_cast<size_t>(c)] = m.channelSettings[static_cast<size_t>(c)];
  std::copy(orders.begin(), orders.end(), b.begin() + kOrders);
  const size_t insPointers = kOrders + orders.size(), patPointers = insPointers + 2 * insNum;

  // Parts start on paragraphs, so the division loses nothing. The last offset that fits is 65,535
  // * 16 = 1,048,560; beyond it err is set and 0 returned, and err is looked at once all pointers
  // are written.
  auto paragraph = [&](uint32_t offset, std::string* err) -> uint32_t {
    if (offset / kParagraphBytes > 0xFFFF) {
      fail(err, "the module is too large for 16-bit parapointers");
      return 0;
    }
    return offset / kParagraphBytes;
  };

  // Instrument records.
  padToParagraph(b);
  for (size_t i = 0; i < insNum; ++i) {
    layout.instrumentOffsets.push_back(static_cast<uint32_t>(b.size()));
    // 80 bytes are 5 paragraphs, so the records need no padding between them. They stay zero until
    // the sample offsets are known.
    b.resize(b.size() + kInstrumentRecordBytes, 0);
  }
  // Patterns: a length word (counting itself) and the packed rows.
  for (size_t p = 0; p < patNum; ++p) {
    padToParagraph(b);
    layout.patternOffsets.push_back(static_cast<uint32_t>(b.size()));
    std::vector<uint8_t> packed = packPattern(m.patterns[p], m.channelCount);
    if (packed.size() + 2 > 0xFFFF) {
      fail(error, "pattern " + std::to_string(p) + " packs to more than 64 KB");
      return {};
    }
    size_t at = b.size();
    b.resize(at + 2, 0);
    // A pattern without events packs to 64 row ends, so its length word is 66.
    put16(b, at, static_cast<uint32_t>(packed.size() + 2));
    b.insert(b.end(), packed.begin(), packed.end());
  }
  // Sample data.
  for (size_t i = 0; i < insNum; ++i) {
    padToParagraph(b);
    layout.sampleOffsets.push_back(static_cast<uint32_t>(b.size()));
    b.insert(b.end(), m.samples[i].data.begin(), m.samples[i].data.end());
  }
  // A paragraph of silence after the last part, so that a reader taking a byte or two beyond a
  // part's end stays inside the file.
  padToParagraph(b);
  b.resize(b.size() + kParagraphBytes, 0x80);
  layout.totalBytes = static_cast<uint32_t>(b.size());

  std::string err;
  for (size_t i = 0; i < insNum; ++i) {
    const Sample& s = m.samples[i];
    const size_t at = layout.instrumentOffsets[i];
    put16(b, insPointers + 2 * i, paragraph(layout.instrumentOffsets[i], &err));
    b[at + kType] = kSampleType;
    putText(b, at + kFileName, s.fileName, kFileNameBytes);
    // Not passed through paragraph, as this pointer has 24 bits: offset 1,048,576 gives 65,536,
    // stored as high byte 1 and low word 0.
    const uint32_t seg = layout.sampleOffsets[i] / kParagraphBytes;
    b[at + kMemSegHigh] = static_cast<uint8_t>(seg >> 16);
    put16(b, at + kMemSegLow, seg & 0xFFFF);
    put32(b, at + kLength, static_cast<uint32_t>(s.data.size()));
    // Without a loop both bounds go out as 0, whatever the Sample holds.
    put32(b, at + kLoopBegin, s.loop ? s.loopBegin : 0);
    put32(b, at + kLoopEnd, s.loop ? s.loopEnd : 0);
    b[at + kVolume] = s.volume;
    b[at + kPack] = 0;
    b[at + kSampleFlags] = s.loop ? kLoopFlag : 0;
    put32(b, at + kC2Speed, s.c2SpeedHz);
    putText(b, at + kSampleName, s.name, kSampleNameBytes - 1);
    putText(b, at + kSampleSignature, "SCRS", 4);
  }
  for (size_t p = 0; p < patNum; ++p) put16(b, patPointers + 2 * p, paragraph(layout.patternOffsets[p], &err));
  if (!err.empty()) {
    fail(error, err);
    return {};
  }
  if (layoutOut) *layoutOut = layout;
  return b;
}

}  // namespace s3m
