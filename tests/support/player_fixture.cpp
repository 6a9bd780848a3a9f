/*
 * Builds S3M modules byte by byte and plays them with the music player on a headless machine. A
 * module's bytes go from build() through programFileWith() into a virtual file of playerConfig(),
 * and PlayerMachine loads the program on a machine set up with that configuration. After
 * startSong() the player runs on the machine's own clock through runUntil(), or is called directly
 * by interrupts(), on which ticks() and throughVoiceUpdate() are built. Played rows arrive through
 * the configuration's row sink, and the player's own variables tell the stepping methods where
 * they are within a tick.
 */
#include "tests/support/player_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "magazine/load_image.h"
#include "machine/cpu.h"
#include "machine/realmode.h"
#include "host/run/runner.h"
#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"

namespace playertest {

namespace {
// Little-endian. Bits above 16 are dropped, and the bytes must already exist, since nothing here
// grows the vector.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
void alignTo16(std::vector<uint8_t>& b) { b.resize((b.size() + 15) & ~size_t{15}, 0); }
// Pointers in the module count units of 16 bytes, so callers align the end of the buffer first;
// otherwise the division would lose the remainder.
uint16_t paragraphOf(size_t offset) {
  if (offset / 16 > 0xFFFF) throw std::length_error("fixture module larger than 1 MB");
  return static_cast<uint16_t>(offset / 16);
}
}  // namespace

// Even channels get 0, 1, 2 and so on, odd ones the same numbers from 8 up, and the rest stay FFh.
// With n = 4 the settings begin 0, 8, 1, 9.
std::array<uint8_t, 32> S3mModule::stereoChannels(int n) {
  std::array<uint8_t, 32> s;
  s.fill(0xFF);
  for (int c = 0; c < n; ++c) s[c] = static_cast<uint8_t>((c & 1) ? 8 + c / 2 : c / 2);
  return s;
}

// Events may come in any row order, because the list is searched once for each of the 64 rows;
// within a row they keep the list's order. Channel 1 with note 40h, instrument 2, volume 32 and no
// command packs to 61h 40h 02h 20h.
std::vector<uint8_t> packPattern(const std::vector<S3mEvent>& events) {
  std::vector<uint8_t> out;
  for (int r = 0; r < 64; ++r) {
    for (const S3mEvent& e : events) {
      if (e.row != r) continue;
      uint8_t b = static_cast<uint8_t>(e.channel & 0x1F);
      bool noteOrInstrument = e.note != kNoNote || e.instrument != 0;
      if (noteOrInstrument) b |= 0x20;
      if (e.volume >= 0) b |= 0x40;
      if (e.command) b |= 0x80;
      out.push_back(b);
      if (noteOrInstrument) {
        // Note and instrument share one flag, so an instrument alone still needs a note byte, FFh.
        out.push_back(static_cast<uint8_t>(e.note == kNoNote ? 0xFF : e.note));
        out.push_back(static_cast<uint8_t>(e.instrument));
      }
      if (e.volume >= 0) out.push_back(static_cast<uint8_t>(e.volume));
      if (e.command) {
        out.push_back(static_cast<uint8_t>(e.command - 'A' + 1));
        out.push_back(e.info);
      }
    }
    // A zero byte ends each row, even an empty one, so a pattern without events packs to 64 zeros.
    out.push_back(0);
  }
  return out;
}

// ordNum and insNum, when not negative, replace the real counts, so a test can state counts that
// disagree with the lists. Surplus orders read FFh, surplus instrument pointers stay 0, and
// samples past the stated count are left out.
std::vector<uint8_t> S3mModule::build() const {
  const size_t ords = ordNum >= 0 ? static_cast<size_t>(ordNum) : orders.size();
  const size_t inss = insNum >= 0 ? static_cast<size_t>(insNum) : samples.size();
  const size_t pats = patterns.size();
  std::vector<uint8_t> b(0x60 + ords + 2 * inss + 2 * pats, 0);
  const char title[] = "player fixture";
  std::copy(title, title + sizeof title - 1, b.begin());
  b[0x1C] = 0x1A;
  b[0x1D] = 16;
  put16(b, 0x20, static_cast<uint32_t>(ords));
  put16(b, 0x22, static_cast<uint32_t>(inss));
  put16(b, 0x24, static_cast<uint32_t>(pats));
  put16(b, 0x28, 0x1320);
  put16(b, 0x2A, 2);
  b[0x2C] = 'S';
  b[0x2D] = 'C';
  b[0x2E] = 'R';
  b[0x2F] = 'M';
  b[0x30] = 64;
  b[0x31] = speed;
  b[0x32] = tempo;
  b[0x33] = 0xB0;
  std::copy(channelSettings.begin(), channelSettings.end(), b.begin() + 0x40);
  for (size_t i = 0; i < ords; ++i) b[0x60 + i] = i < orders.size() ? orders[i] : 0xFF;
  const size_t insPointers = 0x60 + ords;
  const size_t patPointers = insPointers + 2 * inss;
  // With 3 orders, 2 samples and 1 pattern the tables end at byte 105; padding to 112 puts the
  // first sample record at paragraph 7.
  alignTo16(b);

  // All records are reserved before any sample data is added. Offsets are kept rather than
  // pointers, because the vector may move as it grows.
  std::vector<size_t> records;
  for (size_t i = 0; i < samples.size() && i < inss; ++i) {
    records.push_back(b.size());
    put16(b, insPointers + 2 * i, paragraphOf(b.size()));
    b.resize(b.size() + 80, 0);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const S3mSample& s = samples[i];
    size_t r = records[i];
    // The length counts samples, not bytes: flag 4 marks two-byte samples, so 100 bytes of data
    // give 50. An explicit length overrides this without changing the data.
    uint32_t length = s.length >= 0 ? static_cast<uint32_t>(s.length)
                                    : static_cast<uint32_t>(s.data.size() / ((s.flags & 4) ? 2 : 1));
    alignTo16(b);
    uint16_t data = paragraphOf(b.size());
    b.insert(b.end(), s.data.begin(), s.data.end());
    b[r + 0x00] = s.type;
    b[r + 0x0D] = 0;
    put16(b, r + 0x0E, data);
    put32(b, r + 0x10, length);
    put32(b, r + 0x14, s.loopBegin);
    put32(b, r + 0x18, s.loopEnd);
    b[r + 0x1C] = s.volume;
    b[r + 0x1F] = s.flags;
    put32(b, r + 0x20, s.c2Speed);
    std::string name = "sample " + std::to_string(i + 1);
    std::copy(name.begin(), name.end(), b.begin() + static_cast<long>(r + 0x30));
    b[r + 0x4C] = 'S';
    b[r + 0x4D] = 'C';
    b[r + 0x4E] = 'R';
    b[r + 0x4F] = 'S';
  }
  for (size_t p = 0; p < pats; ++p) {
    alignTo16(b);
    auto packed = packedPatterns.count(static_cast<int>(p)) ? packedPatterns.at(static_cast<int>(p))
                                                            : packPattern(patterns[p]);
    put16(b, patPointers + 2 * p, paragraphOf(b.size()));
    size_t at = b.size();
    b.resize(at + 2, 0);
    auto length = packedLengths.find(static_cast<int>(p));
    // The stored length includes its own two bytes: an empty pattern's 64 bytes give 66. An
    // override changes only this word, not the bytes that follow.
    put16(b, at, length != packedLengths.end() ? length->second : static_cast<uint32_t>(packed.size() + 2));
    b.insert(b.end(), packed.begin(), packed.end());
  }
  // Done last, so these values replace the pointers computed above.
  for (const auto& [p, pointer] : patternPointers) put16(b, patPointers + 2 * static_cast<size_t>(p), pointer);
  alignTo16(b);
  return b;
}

std::vector<uint8_t> programFileWith(const std::vector<uint8_t>& module) {
  std::vector<uint8_t> file(image::kModuleOffsetBytes, 0);
  file.insert(file.end(), module.begin(), module.end());
  return file;
}

MachineConfig playerConfig(const std::vector<uint8_t>& programFile,
                           std::vector<std::pair<std::string, std::string>> environment) {
  MachineConfig c;
  c.dosDirectory = "/nonexistent-quovel-dos-directory";  // DOS finds only the virtual files
  c.environment = {{"COMSPEC", "C:\\COMMAND.COM"}, {"PROMPT", "$P$G"}, {"PATH", "C:\\DOS"}};
  c.environment.insert(c.environment.end(), environment.begin(), environment.end());
  if (!programFile.empty()) c.virtualFiles[image::kProgramFileNameText] = programFile;
  return c;
}

namespace {
// The sink keeps a bare pointer, so the PlayerMachine must stay at its address while the machine
// can report rows. It replaces any sink the configuration already had.
MachineConfig withRows(MachineConfig config, PlayerMachine* m) {
  config.rowSink = [m](TimePs t, unsigned order, unsigned pattern, unsigned row) {
    m->rows.push_back({m->interruptCount, t, order, pattern, row});
  };
  return config;
}
}  // namespace

PlayerMachine::PlayerMachine(const MachineConfig& config)
    : backend(HeadlessOptions{}), machine(withRows(config, this), backend), bind(machine) {
  machine.loadProgram(kLoadImage, kLoadImageSize);
  reloadPlayerData();
  pspSegment = machine.pspSegment();
  // Start-up cuts the program's block to 490,000 bytes, leaving the rest to the player.
  RealRegs r;
  // Function 4Ah takes the size in paragraphs: 77A1h is 30,625, and 16 times that is 490,000.
  r.ax = 0x4A00;
  r.es = machine.pspSegment();
  r.bx = 0x77A1;
  realmode::interrupt(0x21, r);
}

PlayerMachine::~PlayerMachine() = default;

void PlayerMachine::startSong() {
  resetCard();
  rewindSong();
  probeCardMemory();
  loadModule();
  startMusic();
}

// With interrupts disabled after the start, the song advances only as interrupts() calls the
// handler; runUntil() enables them again.
void PlayerMachine::startSongByHand() {
  startSong();
  cpu::cli();
}

// Time moves on one interrupt period before each call, and the count rises first, so a row
// reported during the call carries that interrupt's number.
void PlayerMachine::interrupts(int n) {
  for (int i = 0; i < n; ++i) {
    machine.spend(kPsPerSecond / player::interruptRate);
    ++interruptCount;
    player::musicInterrupt();
  }
}

void PlayerMachine::runUntil(TimePs t) {
  cpu::sti();
  while (machine.now() < t) machine.idle();
}

// Tests subTick after the interrupt, so a call made when it is already 0 still runs on to the next
// 0. The guard starts afresh for each tick.
void PlayerMachine::ticks(int n) {
  for (int t = 0; t < n; ++t) {
    int guard = 0;
    do {
      if (++guard > 10'000) throw std::runtime_error("no tick in 10,000 interrupts");
      interrupts(1);
    } while (player::subTick != 0);
  }
}

// Does nothing if subTick is already 5 or more. A return to 0 on the way means the point was
// missed, and throws.
void PlayerMachine::throughVoiceUpdate() {
  while (player::subTick < 5) {
    interrupts(1);
    if (player::subTick == 0) throw std::runtime_error("the next tick came before the voice update");
  }
}

uint16_t PlayerMachine::largestFreeParagraphs() const { return const_cast<Machine&>(machine).dos().largestFree(); }

// The block is freed at once, so asking leaves no memory taken. Carry set after function 48h means
// the request was refused.
bool PlayerMachine::canAllocate(uint16_t paragraphs) {
  RealRegs r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  realmode::interrupt(0x21, r);
  if (r.carry()) return false;
  RealRegs f;
  f.ax = 0x4900;
  f.es = r.ax;
  realmode::interrupt(0x21, f);
  return !f.carry();
}

bool PlayerMachine::cardAnswers() const { return const_cast<Machine&>(machine).gf1().claims(cardPort); }

// Cells are four bytes each, stored row by row: row 0, channel 3 starts at byte 12. Segment 0
// marks a pattern that was not loaded.
std::array<uint8_t, 4> PlayerMachine::cell(int pattern, int row, int channel) const {
  std::array<uint8_t, 4> c{};
  uint16_t segment = player::patternCells[pattern];
  if (!segment) throw std::logic_error("pattern " + std::to_string(pattern) + " is not loaded");
  const uint8_t* p = realmode::memory(segment, static_cast<uint16_t>(4 * (row * player::channelCount + channel)), 4);
  std::copy(p, p + 4, c.begin());
  return c;
}

// Volumes lie in a segment of their own, one byte per cell, in the same order as cell() uses.
uint8_t PlayerMachine::volumeByte(int pattern, int row, int channel) const {
  uint16_t segment = player::patternVolumes[pattern];
  if (!segment) throw std::logic_error("pattern " + std::to_string(pattern) + " is not loaded");
  return *realmode::memory(segment, static_cast<uint16_t>(row * player::channelCount + channel), 1);
}

}  // namespace playertest
