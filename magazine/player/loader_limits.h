// What the module loader can take, in numbers: the sizes it reads and the blocks it asks DOS for.
// The loader works by them, and the content library's check of a module (content/tune/
// module_check.h) reads a module by the same numbers, so that what the host says of a module
// before the run is what the player does with it. Plain constants: no code of the program here.
#pragma once
#include <cstdint>

namespace player {

constexpr int kMaxInstruments = 99;          // entry 100 stays silent: key-off notes use it
constexpr int kPatternNumbers = 100;
constexpr int kLoadedChannels = 16;          // channel settings read: the card's voices

namespace loader_limits {
constexpr uint16_t kHeaderBytes = 1341;      // the module's first bytes, read at once
constexpr uint16_t kRecordReadBytes = 75;    // of each instrument record
constexpr uint16_t kNameBytes = 28;          // an instrument's name, kept for the player
constexpr uint16_t kStagingParagraphs = 0x1000;  // 64 KB, for a sample and then a packed pattern
constexpr uint32_t kStagingBytes = 0x10000;
constexpr uint32_t kCardMemoryBytes = 1u << 20;  // the 20 bits of a card address
constexpr uint16_t kCellParagraphsPerChannel = 16;   // 64 rows x 4 bytes
constexpr uint16_t kVolumeParagraphsPerChannel = 4;  // 64 rows x 1 byte
constexpr uint16_t kProgramBlockParagraphs = 0x77A1;  // the program's block, cut to 490,000 bytes at start-up
// Conventional memory DOS has free for the player's blocks on the machine as set up by default
// (634 KB free before the program, the program's block cut to kProgramBlockParagraphs): one free
// block of this many paragraphs, 151 KB.
// Test: ModuleCheck.TheDefaultMachineLeavesThePlayerWhatTheCheckAssumes
constexpr uint16_t kDefaultFreeParagraphs = 0x25DD;
}  // namespace loader_limits

}  // namespace player
