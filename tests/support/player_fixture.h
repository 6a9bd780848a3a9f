// The music player's test fixtures: small S3M modules built in code with values at the field
// limits, the program file that carries one at byte 106,000, and a machine with the program
// loaded (PSP, environment, the load image's strings, its block cut as start-up cuts it) on which
// the player's entry points run and its interrupt can be driven by hand.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless.h"
#include "machine/machine.h"

namespace playertest {

struct S3mSample {
  uint8_t type = 1;
  std::vector<uint8_t> data;  // as stored: unsigned 8-bit, or 16-bit little-endian pairs
  int length = -1;            // in samples; -1 = all of data
  uint16_t loopBegin = 0;
  uint16_t loopEnd = 0;
  uint8_t volume = 64;
  uint8_t flags = 0;          // bit 0 loop, bit 1 stereo, bit 2 16-bit
  uint16_t c2Speed = 8363;
};

constexpr int kNoNote = -1;
constexpr uint8_t kKeyOff = 0xFE;
constexpr uint8_t note(int octave, int semitone) { return static_cast<uint8_t>((octave << 4) | semitone); }

struct S3mEvent {
  int row = 0;
  int channel = 0;
  int note = kNoNote;  // the note byte (octave << 4 | note, FEh key off); kNoNote: none
  int instrument = 0;  // 0 with a note: no instrument
  int volume = -1;     // -1: none
  char command = 0;    // 'A'..'Z'; 0: none
  uint8_t info = 0;
};

struct S3mModule {
  std::vector<uint8_t> orders;  // as stored, FEh and FFh included
  int ordNum = -1;              // -1: orders.size()
  int insNum = -1;              // -1: samples.size()
  uint8_t speed = 6;
  uint8_t tempo = 125;
  std::array<uint8_t, 32> channelSettings = S3mModule::stereoChannels(4);
  std::vector<S3mSample> samples;
  std::vector<std::vector<S3mEvent>> patterns;
  std::map<int, std::vector<uint8_t>> packedPatterns;  // replaces a pattern's packed data
  std::map<int, uint16_t> patternPointers;             // replaces a pattern's parapointer
  std::map<int, uint16_t> packedLengths;               // replaces a pattern's length word

  // Channel settings 00h, 08h, 01h, 09h, ... for the first n channels, FFh for the rest.
  static std::array<uint8_t, 32> stereoChannels(int n);
  std::vector<uint8_t> build() const;
};

// The packed data of one pattern (without its length word).
std::vector<uint8_t> packPattern(const std::vector<S3mEvent>& events);
// image::kModuleOffsetBytes of head, then the module.
std::vector<uint8_t> programFileWith(const std::vector<uint8_t>& module);

// A machine configuration for the player: DOS sees only the given program file (none when the
// module is empty) and an environment of the usual variables plus the given ones.
MachineConfig playerConfig(const std::vector<uint8_t>& programFile,
                           std::vector<std::pair<std::string, std::string>> environment = {{"ULTRASND", "220,1,1,11,7"}});

struct RowRead {
  uint64_t interrupt;  // musicInterrupt calls made by hand before the row (PlayerMachine::interrupts)
  int64_t timePs;
  unsigned order, pattern, row;
};

struct PlayerMachine {
  explicit PlayerMachine(const MachineConfig& config);
  ~PlayerMachine();

  // Start-up's player sequence: resetCard, rewindSong, probeCardMemory, loadModule, startMusic.
  void startSong();
  // The same, then interrupts disabled so that only interrupts() runs the replay.
  void startSongByHand();
  // musicInterrupt, called as the card's IRQ would call it, each after 1/550 s of virtual time.
  void interrupts(int n);
  // Interrupts until n ticks have run (the state is then as the last tick left it, before passes).
  void ticks(int n);
  // Interrupts until the voice update pass after the last tick has run.
  void throughVoiceUpdate();
  // Runs the machine with interrupts enabled until virtual time t.
  void runUntil(TimePs t);
  uint16_t largestFreeParagraphs() const;
  // Whether DOS can give one block of this size (it joins freed neighbours only when it allocates).
  bool canAllocate(uint16_t paragraphs);
  // Whether the machine's card model answers at cardPort (tests of register values need it; see
  // ASSERT_CARD_ANSWERS).
  bool cardAnswers() const;
  // A loaded pattern's cell (4 bytes) and VolumeColumn byte at a row and channel.
  std::array<uint8_t, 4> cell(int pattern, int row, int channel) const;
  uint8_t volumeByte(int pattern, int row, int channel) const;
  std::string console() const { return const_cast<Machine&>(machine).consoleText(); }

  HeadlessBackend backend;
  Machine machine;
  MachineBinding bind;
  std::vector<RowRead> rows;
  uint64_t interruptCount = 0;
};

}  // namespace playertest

// A test that reads the card's registers back fails when no card answers at the player's port:
// a broken port decoder must show as a failure, never as a skipped test.
#define ASSERT_CARD_ANSWERS(machine) \
  ASSERT_TRUE((machine).cardAnswers()) << "the card does not answer at the player's port"

