// The player's interface to the rest of the program: its five shared variables, the reading of
// ULTRASND from the DOS environment, the masking of the card's IRQ around the raster split, the
// load's error code, and the reload of every player variable and table.
#include "machine/realmode.h"
#include "magazine/player/card.h"
#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"

uint16_t pspSegment;
uint8_t cardPresent;
uint16_t cardPort;
uint16_t cardIrq;
uint16_t masterVolume;

namespace player {

namespace {
constexpr uint16_t kDefaultPort = 0x220;
constexpr uint16_t kDefaultIrq = 11;
constexpr uint16_t kEnvironmentPointer = 0x2C;  // in the PSP
constexpr uint32_t kEnvironmentBytes = 0x8000;  // an environment segment holds at most 32 KB
constexpr char kVariable[] = "ULTRASND=";
constexpr uint32_t kVariableLength = sizeof kVariable - 1;

// The environment's bytes; past its 32 KB every byte reads as the 0 that ends it.
struct Environment {
  uint16_t segment;
  uint8_t at(uint32_t offset) const {
    return offset < kEnvironmentBytes ? *realmode::memory(segment, static_cast<uint16_t>(offset), 1) : 0;
  }
};

bool startsWithVariable(const Environment& env, uint32_t offset) {
  for (uint32_t i = 0; i < kVariableLength; ++i)
    if (env.at(offset + i) != static_cast<uint8_t>(kVariable[i])) return false;
  return true;
}

// The name only counts at the start of a string, not inside another variable's name or value.
// Test: Ultrasnd.SetsPresencePortAndIrq
bool findUltrasnd(const Environment& env, uint32_t& value) {
  uint32_t offset = 0;
  while (env.at(offset) != 0) {
    // Mended: "ULTRASND=" matched anywhere, even inside another variable; it must begin a string.
    if (startsWithVariable(env, offset)) {
      value = offset + kVariableLength;
      return true;
    }
    while (env.at(offset) != 0) ++offset;
    ++offset;
  }
  return false;
}

bool allowedPort(uint16_t p) { return p >= 0x210 && p <= 0x260 && (p & 0x0F) == 0; }
bool allowedIrq(int irq) {
  return irq == 2 || irq == 3 || irq == 5 || irq == 7 || irq == 11 || irq == 12 || irq == 15;
}

// Reads port and IRQ from the value 220,1,1,11,7; false when either is not one the card can have.
// A value that ends before its port or IRQ is read no further than its end.
bool readPortAndIrq(const Environment& env, uint32_t value) {
  if (env.at(value) == 0) return false;
  uint8_t d = env.at(value + 1);
  uint16_t port = static_cast<uint16_t>(0x200 + 16 * (d - '0'));
  if (!allowedPort(port)) return false;
  cardPort = port;
  uint32_t at = value + 2;
  for (int commas = 0; commas < 3; ++at) {
    uint8_t c = env.at(at);
    if (c == 0) return false;
    if (c == ',' && at >= value + 3) ++commas;
  }
  uint8_t c = env.at(at);
  int irq = c - '0';
  if (irq == 1) irq = (env.at(at + 1) - '0') + 10;
  if (!allowedIrq(irq)) return false;
  cardIrq = static_cast<uint16_t>(irq);
  return true;
}
}  // namespace

}  // namespace player

using namespace player;

void parseUltrasnd() {
  const uint8_t* psp = realmode::memory(pspSegment, kEnvironmentPointer, 2);
  Environment env{static_cast<uint16_t>(psp[0] | (psp[1] << 8))};
  uint32_t value = 0;
  if (!findUltrasnd(env, value)) {
    cardPresent = 0;
    return;
  }
  cardPresent = 1;
  if (readPortAndIrq(env, value)) return;
  cardIrq = kDefaultIrq;
  cardPort = kDefaultPort;
  cardPresent = 1;
}

void maskMusicIrq() { setIrqMask(1); }
void unmaskMusicIrq() { setIrqMask(0); }

uint16_t playerErrorCode() { return errorCode; }

void reloadPlayerData() {
  pspSegment = 0;
  cardPresent = 0;
  cardPort = kDefaultPort;
  cardIrq = kDefaultIrq;
  masterVolume = 64;
  errorCode = kLoadOk;
  reloadCardData();
  reloadLoaderData();
  reloadReplayData();
}
