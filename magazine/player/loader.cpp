// Module loader: the S3M subset the replay plays, read through DOS from the program file at byte
// 106,000, its samples uploaded byte by byte to the card, its patterns unpacked into PatternCells
// and VolumeColumns in DOS blocks. The module's fields are trusted only as far as no read or
// write leaves a table, a block or the file; each guard says what it does with a value outside.
#include "magazine/player/loader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "magazine/load_image.h"
#include "machine/extender.h"
#include "machine/realmode.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"

namespace player {

uint16_t errorCode;

namespace {
// Prints a "$"-terminated message of the load image (image::k...Message) with DOS function 09h.
void printPlayerMessage(uint32_t imageOffset) {
  uint32_t address = extender::programBase() + imageOffset;
  extender::RealRegs r;
  r.ax = 0x0900;
  r.ds = static_cast<uint16_t>(address >> 4);
  r.dx = static_cast<uint16_t>(address & 15);
  realmode::interrupt(0x21, r);
}

// Sizes of what the loader reads and the blocks it takes.
using namespace loader_limits;

/* The player's own data in conventional memory, where DOS reads the header, an instrument record
   and a pattern's length word: the last paragraphs of the program's block, which start-up has cut
   to 77A1h paragraphs and which the load image ends well before. */
constexpr uint16_t kHeaderParagraphs = (kHeaderBytes + 15) / 16;
constexpr uint16_t kRecordParagraphs = 5;  // 80 bytes, of which 75 are read
constexpr uint16_t kTransferParagraphs = kHeaderParagraphs + kRecordParagraphs + 1;
static_assert(image::kImageBytes + 256 <= (kProgramBlockParagraphs - kTransferParagraphs) * 16u,
              "the player's transfer buffers must lie after the load image");

uint16_t headerSegment() { return static_cast<uint16_t>(pspSegment + kProgramBlockParagraphs - kTransferParagraphs); }
uint16_t recordSegment() { return static_cast<uint16_t>(headerSegment() + kHeaderParagraphs); }
uint16_t lengthSegment() { return static_cast<uint16_t>(recordSegment() + kRecordParagraphs); }

// What the current load holds besides the pattern blocks.
uint16_t namesBlock;
uint16_t sampleStaging;
uint16_t patternStaging;
uint32_t cardWrite;  // next free card-memory address

// --- DOS ----------------------------------------------------------------------------------------
extender::RealRegs dos(uint16_t ax) {
  extender::RealRegs r;
  r.ax = ax;
  return r;
}

bool openProgramFile(uint16_t& handle) {
  uint32_t name = extender::programBase() + image::kProgramFileName;
  auto r = dos(0x3D00);
  r.ds = static_cast<uint16_t>(name >> 4);
  r.dx = static_cast<uint16_t>(name & 15);
  realmode::interrupt(0x21, r);
  handle = r.ax;
  return !r.carry();
}

void seekFile(uint16_t handle, uint32_t position) {
  auto r = dos(0x4200);
  r.bx = handle;
  r.cx = static_cast<uint16_t>(position >> 16);
  r.dx = static_cast<uint16_t>(position & 0xFFFF);
  realmode::interrupt(0x21, r);
}

void seekParagraph(uint16_t handle, uint16_t parapointer) { seekFile(handle, image::kModuleOffsetBytes + 16u * parapointer); }

// Mended: bytes past the file's end read as fill, not as what an earlier read left in the buffer.
void readFile(uint16_t handle, uint16_t segment, uint16_t bytes, uint8_t fill) {
  auto r = dos(0x3F00);
  r.bx = handle;
  r.cx = bytes;
  r.ds = segment;
  r.dx = 0;
  realmode::interrupt(0x21, r);
  uint16_t got = r.carry() ? 0 : std::min(r.ax, bytes);
  if (got < bytes) std::memset(realmode::memory(segment, got, bytes - got), fill, bytes - got);
}

void closeFile(uint16_t handle) {
  auto r = dos(0x3E00);
  r.bx = handle;
  realmode::interrupt(0x21, r);
}

bool allocateBlock(uint16_t paragraphs, uint16_t& segment) {
  auto r = dos(0x4800);
  r.bx = paragraphs;
  realmode::interrupt(0x21, r);
  if (r.carry()) return false;
  segment = r.ax;
  return true;
}

void releaseBlock(uint16_t& segment) {
  if (!segment) return;
  auto r = dos(0x4900);
  r.es = segment;
  realmode::interrupt(0x21, r);
  segment = 0;
}

// --- the header -------------------------------------------------------------------------------------
// Fields past the 1,341 bytes read lie outside the header buffer and read as 0.
uint8_t headerByte(uint32_t offset) {
  return offset < kHeaderBytes ? *realmode::memory(headerSegment(), static_cast<uint16_t>(offset), 1) : 0;
}
uint16_t headerWord(uint32_t offset) {
  return static_cast<uint16_t>(headerByte(offset) | (headerByte(offset + 1) << 8));
}

constexpr uint32_t kOrdNum = 0x20, kInsNum = 0x22, kInitialSpeed = 0x31, kInitialTempo = 0x32, kChannelSettings = 0x40,
                   kOrders = 0x60;
constexpr uint8_t kOrderEnd = 0xFF, kOrderMarker = 0xFE;

void readSongSettings() {
  orderCount = static_cast<uint8_t>(headerWord(kOrdNum) - 2);
  uint8_t s = headerByte(kInitialSpeed);
  speed = s ? s : 1;
  uint8_t tempo = headerByte(kInitialTempo);
  tickIncrement = tickIncrementFor(tempo < 33 ? 33 : tempo);
  channelCount = 1;
  for (int c = 0; c < kLoadedChannels; ++c)
    if (headerByte(kChannelSettings + c) != 0xFF) channelCount = static_cast<uint16_t>(c + 1);
  for (int v = 0; v < kVoiceCount; ++v) {
    selectVoice(static_cast<uint8_t>(v));
    writeRegister8(gf1::reg::kPan, (headerByte(kChannelSettings + v) & 0x0F) <= 7 ? 4 : 11);
  }
}

// FEh markers are dropped and the entries after them move up; FFh ends the list.
// Test: OrderList.GivesOrderCountAndTheLoadedPatterns
// Returns the pattern count: 1 + the largest pattern number that is played.
int readOrderList() {
  std::memset(OrderList, kOrderEnd, sizeof OrderList);
  int walk = headerWord(kOrdNum) & 0xFF;
  int stored = 0;
  bool ended = false;
  for (int i = 0; i < walk; ++i) {
    uint8_t entry = headerByte(kOrders + i);
    if (entry == kOrderEnd) {
      orderCount = static_cast<uint8_t>(stored);
      ended = true;
      break;
    }
    if (entry == kOrderMarker) continue;
    if (entry >= kPatternNumbers) continue;  // a pattern number past the 100 patterns is dropped like a marker
    OrderList[stored++] = entry;
  }
  // Without an FFh, OrdNum - 2 may count entries that were never stored (markers, or OrdNum 0 or 1).
  if (!ended && orderCount > stored) orderCount = static_cast<uint8_t>(stored);
  int largest = 0;
  for (int i = 0; i < orderCount; ++i) largest = std::max<int>(largest, OrderList[i]);
  return largest + 1;
}

bool listedInOrders(int pattern) {
  int entries = std::min(orderCount + 2, 256);
  for (int i = 0; i < entries; ++i)
    if (OrderList[i] == pattern) return true;
  return false;
}

// --- instruments --------------------------------------------------------------------------------------
constexpr uint32_t kType = 0x00, kSampleParapointer = 0x0E, kLength = 0x10, kLoopBegin = 0x14, kLoopEnd = 0x18,
                   kDefaultVolume = 0x1C, kFlags = 0x1F, kC2Speed = 0x20, kName = 0x30;
constexpr uint8_t kFlagLoop = 0x01, kFlag16Bit = 0x04;

// A looped sample gets one extra byte after its data, a copy of the loop's first byte.
// Test: Samples.LoopedOneShotAndEmptyInstruments
void loadInstrument(uint16_t handle, int number) {
  uint32_t pointerAt = kOrders + headerWord(kOrdNum) + 2u * (number - 1);
  if (pointerAt + 2 > kHeaderBytes) return;  // its parapointer lies past the header read: no record to load
  seekParagraph(handle, headerWord(pointerAt));
  readFile(handle, recordSegment(), kRecordReadBytes, 0);
  const uint8_t* record = realmode::memory(recordSegment(), 0, kRecordParagraphs * 16);
  auto word = [&](uint32_t o) { return static_cast<uint16_t>(record[o] | (record[o + 1] << 8)); };
  std::memcpy(realmode::memory(namesBlock, static_cast<uint16_t>(kNameBytes * (number - 1)), kNameBytes), record + kName,
              kNameBytes);

  Instrument& entry = InstrumentTable[number - 1];
  entry.sampleEnd = 0;
  uint16_t length = word(kLength);
  if (length == 0 || record[kType] != 1) return;
  bool loop = record[kFlags] & kFlagLoop;
  uint16_t loopEnd = word(kLoopEnd);
  uint32_t upload = (loop && loopEnd != 0) ? loopEnd : length;
  // A 16-bit sample plays as its high bytes, a stereo one as its left channel (stored first).
  uint32_t bytesPerSample = (record[kFlags] & kFlag16Bit) ? 2 : 1;
  // The read of upload + 1 samples must fit 16 bits and the 64 KB staging block: longer ones are cut.
  upload = std::min<uint32_t>(upload, 0xFFFF / bytesPerSample - 1);
  // Card memory ends at 1 MB: a sample that would pass it is left out and plays nothing.
  if (cardWrite + upload + 1 > kCardMemoryBytes) return;

  entry.sampleEnd = static_cast<uint16_t>(upload);
  seekParagraph(handle, word(kSampleParapointer));
  readFile(handle, sampleStaging, static_cast<uint16_t>((upload + 1) * bytesPerSample), 0x80);
  entry.c2Speed = word(kC2Speed);
  entry.volume = record[kDefaultVolume];

  uint32_t b = loop ? word(kLoopBegin) : 0;
  uint32_t e = loop ? loopEnd : 0;
  uint32_t loopTo = std::min(e, upload);
  if (b < loopTo) {
    entry.loopLength = static_cast<uint16_t>(loopTo - b);
    entry.loopStart = static_cast<uint16_t>(b > 0 ? b - 1 : 0);
  } else {
    // A loop that doesn't end after its begin would wrap its length: the sample plays once instead.
    entry.loopLength = 0;
    entry.loopStart = 0;
  }

  const uint8_t* staged = realmode::memory(sampleStaging, 0, kStagingBytes);
  auto converted = [&](uint32_t i) { return static_cast<uint8_t>(staged[i * bytesPerSample + bytesPerSample - 1] - 0x80); };
  entry.cardAddress = {static_cast<uint16_t>(cardWrite & 0xFFFF), static_cast<uint16_t>(cardWrite >> 16)};
  for (uint32_t i = 0; i < upload; ++i) pokeDram(cardWrite++, converted(i));
  pokeDram(cardWrite++, converted(entry.loopLength ? entry.loopStart : upload - 1));
}

// --- patterns ----------------------------------------------------------------------------------------
void setCellPeriod(uint8_t* cell, uint16_t period) {
  cell[0] = static_cast<uint8_t>((cell[0] & 0xF0) | ((period >> 8) & 0x0F));
  cell[1] = static_cast<uint8_t>(period & 0xFF);
}
void setCellInstrument(uint8_t* cell, uint8_t instrument) {
  cell[0] = static_cast<uint8_t>((cell[0] & 0x0F) | (instrument & 0xF0));
  cell[2] = static_cast<uint8_t>((cell[2] & 0x0F) | (instrument << 4));
}
void setCellCommand(uint8_t* cell, uint8_t command, uint8_t param) {
  cell[2] = static_cast<uint8_t>((cell[2] & 0xF0) | (command & 0x0F));
  cell[3] = param;
}

// Key-off, note periods, the memory shared by a channel's commands.
// Test: PatternCells.NotesInstrumentsAndVolumes, PatternCells.CommandMemory
void unpackPattern(uint16_t packedBytes, uint8_t* cells, uint8_t* volumes) {
  const uint8_t* packed = realmode::memory(patternStaging, 0, kStagingBytes);
  uint32_t at = 0;
  // Packed data that ends before its 64 rows do ends them: bytes past it read as 0.
  auto next = [&]() -> uint8_t { return at < packedBytes ? packed[at++] : 0; };
  for (int r = 0; r < kRows; ++r) {
    while (uint8_t b = next()) {
      int c = b & 0x1F;
      bool kept = c < channelCount;
      uint8_t* cell = kept ? cells + kCellBytes * (r * channelCount + c) : nullptr;
      if (b & 0x20) {
        uint8_t note = next();
        uint8_t instrument = next();
        if (kept && note == 0xFE) {
          setCellPeriod(cell, kKeyOffPeriod);
          setCellInstrument(cell, kSilentInstrument);
        } else if (kept) {
          int octave = note >> 4, semitone = note & 0x0F;
          // A note past octave 7 or note B is no note of PeriodTable: it is dropped.
          if (note != 0xFF && octave <= 7 && semitone <= 11) setCellPeriod(cell, PeriodTable[octave * 12 + semitone] & 0x0FFF);
          // Numbers past the table play as the silent instrument 100.
          if (instrument != 0) setCellInstrument(cell, std::min(instrument, kSilentInstrument));
        }
      }
      if (b & 0x40) {
        uint8_t v = next();
        // A volume above 64 would index past VolumeTable: it sets 64.
        if (kept) volumes[r * channelCount + c] = (v > 64 && v != kNoVolume) ? 64 : v;
      }
      if (b & 0x80) {
        uint8_t k = next();
        uint8_t x = next();
        if (kept && k != 0xFF) {
          if (x == 0 && commandRemembers(k)) x = commandMemory[c];
          uint8_t command, param;
          if (convertCommand(k, x, command, param)) setCellCommand(cell, command, param);
          if (x != 0) commandMemory[c] = x;
        }
      }
    }
  }
}

bool loadPatterns(uint16_t handle, int patternCount) {
  uint32_t pointers = kOrders + headerWord(kOrdNum) + 2u * headerWord(kInsNum);
  for (int p = 0; p < patternCount; ++p) {
    if (!listedInOrders(p)) continue;
    if (!allocateBlock(static_cast<uint16_t>(channelCount * kCellParagraphsPerChannel), patternCells[p])) return false;
    if (!allocateBlock(static_cast<uint16_t>(channelCount * kVolumeParagraphsPerChannel), patternVolumes[p])) return false;
    uint8_t* cells = realmode::memory(patternCells[p], 0, channelCount * kCellParagraphsPerChannel * 16u);
    uint8_t* volumes = realmode::memory(patternVolumes[p], 0, channelCount * kVolumeParagraphsPerChannel * 16u);
    std::memset(cells, 0, channelCount * kCellParagraphsPerChannel * 16u);
    std::memset(volumes, kNoVolume, channelCount * kVolumeParagraphsPerChannel * 16u);
    // A parapointer past the header read, or 0, gives an empty pattern: 64 rows of nothing.
    uint16_t pointer = headerWord(pointers + 2u * p);
    if (pointer == 0) continue;
    seekParagraph(handle, pointer);
    readFile(handle, lengthSegment(), 2, 0);
    const uint8_t* length = realmode::memory(lengthSegment(), 0, 2);
    uint16_t packedBytes = static_cast<uint16_t>(length[0] | (length[1] << 8));
    readFile(handle, patternStaging, packedBytes, 0);
    unpackPattern(packedBytes, cells, volumes);
  }
  return true;
}

void releasePatternsAndNames() {
  for (int p = 0; p < kPatternNumbers; ++p) {
    releaseBlock(patternCells[p]);
    releaseBlock(patternVolumes[p]);
  }
  releaseBlock(namesBlock);
  moduleReady = false;
}

// Mended: a failed allocation also releases the staging blocks and closes the file.
void abandonLoad(uint16_t handle) {
  releaseBlock(sampleStaging);
  releaseBlock(patternStaging);
  releasePatternsAndNames();
  closeFile(handle);
  errorCode = kNoMemory;
  printPlayerMessage(image::kNoMemoryMessage);
}
}  // namespace

bool commandRemembers(uint8_t k) {
  switch (static_cast<S3mCommand>(k)) {
    case S3mCommand::VolumeSlide: case S3mCommand::SlideDown: case S3mCommand::SlideUp:
    case S3mCommand::TonePortamento: case S3mCommand::Vibrato: case S3mCommand::Arpeggio:
    case S3mCommand::VibratoVolumeSlide: case S3mCommand::PortamentoVolumeSlide: case S3mCommand::SampleOffset:
    case S3mCommand::Retrigger: case S3mCommand::Special: case S3mCommand::FineVibrato:
      return true;
    default:
      return false;
  }
}

// Each S3M command's internal command and parameter; the ones that give nothing.
// Test: PatternCells.CommandConversion
bool convertCommand(uint8_t k, uint8_t x, uint8_t& command, uint8_t& param) {
  uint8_t hi = x >> 4, lo = x & 0x0F;
  auto to = [&](Command c, uint8_t p) {
    command = commandByte(c);
    param = p;
    return true;
  };
  auto extended = [&](ExtendedCommand sub, uint8_t y) { return to(Command::Extended, extendedParam(sub, y)); };
  switch (static_cast<S3mCommand>(k)) {
    case S3mCommand::SetSpeed: return to(Command::SpeedOrTempo, std::min<uint8_t>(x, 0x20));
    case S3mCommand::JumpToOrder: return to(Command::JumpToOrder, x);
    case S3mCommand::BreakToRow: return to(Command::BreakToRow, x);
    case S3mCommand::VolumeSlide:
      if (hi == 0 || lo == 0) return to(Command::VolumeSlide, x);
      if (lo == 0xF) return extended(ExtendedCommand::FineVolumeUp, hi);
      if (hi == 0xF) return extended(ExtendedCommand::FineVolumeDown, lo);
      return false;
    case S3mCommand::SlideDown:
      if (hi == 0xF) return extended(ExtendedCommand::FineSlideDown, lo);
      if (hi == 0xE) return extended(ExtendedCommand::ExtraFineSlideDown, lo);
      return to(Command::SlideDown, x);
    case S3mCommand::SlideUp:
      if (hi == 0xF) return extended(ExtendedCommand::FineSlideUp, lo);
      if (hi == 0xE) return extended(ExtendedCommand::ExtraFineSlideUp, lo);
      return to(Command::SlideUp, x);
    case S3mCommand::TonePortamento: return to(Command::TonePortamento, x);
    case S3mCommand::Vibrato: return to(Command::Vibrato, x);
    case S3mCommand::Arpeggio: return to(Command::Arpeggio, x);
    case S3mCommand::VibratoVolumeSlide: return to(Command::VibratoVolumeSlide, x);
    case S3mCommand::PortamentoVolumeSlide: return to(Command::PortamentoVolumeSlide, x);
    case S3mCommand::SampleOffset: return to(Command::SampleOffset, x);
    case S3mCommand::Retrigger: return extended(ExtendedCommand::Retrigger, lo);  // its volume change dropped
    case S3mCommand::Special:
      switch (hi) {
        case 0x8: return extended(ExtendedCommand::Pan, lo);
        case 0xA: return extended(ExtendedCommand::Pan, (x >> 2) & 0x0F);
        case 0xC: return extended(ExtendedCommand::NoteCut, lo);
        case 0xD: return extended(ExtendedCommand::NoteDelay, lo);
        case 0xE: return extended(ExtendedCommand::PatternDelay, lo);
        default: return false;
      }
    case S3mCommand::Tempo: return to(Command::SpeedOrTempo, x);
    case S3mCommand::FineVibrato: return to(Command::FineVibrato, x);
    default: return false;
  }
}

void reloadLoaderData() {
  for (Instrument& i : InstrumentTable) i = Instrument{};
  std::memset(OrderList, kOrderEnd, sizeof OrderList);
  orderCount = 0;
  channelCount = 0;
  std::memset(patternCells, 0, sizeof patternCells);
  std::memset(patternVolumes, 0, sizeof patternVolumes);
  std::memset(commandMemory, 0, sizeof commandMemory);
  moduleReady = false;
  namesBlock = 0;
  sampleStaging = 0;
  patternStaging = 0;
  cardWrite = 0;
}

}  // namespace player

using namespace player;

void loadModule() {
  uint16_t handle = 0;
  if (!openProgramFile(handle)) {
    errorCode = kFileMissing;
    printPlayerMessage(image::kFileMissingMessage);
    return;
  }
  std::memset(commandMemory, 0, sizeof commandMemory);
  seekFile(handle, image::kModuleOffsetBytes);
  readFile(handle, headerSegment(), kHeaderBytes, 0);
  masterVolume = 64;
  readSongSettings();
  int patternCount = readOrderList();

  // More than 99 instruments would reach entry 100, the silent one: only the first 99 are loaded.
  uint16_t instrumentCount = std::min<uint16_t>(headerWord(kInsNum), kMaxInstruments);
  if (!allocateBlock(static_cast<uint16_t>(kNameBytes * instrumentCount / 16 + 1), namesBlock) ||
      !allocateBlock(kStagingParagraphs, sampleStaging))
    return abandonLoad(handle);
  cardWrite = 0;
  for (int i = 1; i <= instrumentCount; ++i) loadInstrument(handle, i);
  releaseBlock(sampleStaging);

  if (!allocateBlock(kStagingParagraphs, patternStaging) || !loadPatterns(handle, patternCount))
    return abandonLoad(handle);
  releaseBlock(patternStaging);
  errorCode = kLoadOk;
  closeFile(handle);
  moduleReady = orderCount > 0;
}

void freeModule() { releasePatternsAndNames(); }
