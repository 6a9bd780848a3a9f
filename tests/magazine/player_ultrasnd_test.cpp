// parseUltrasnd: the card's port and IRQ from ULTRASND in the DOS environment, read through the
// PSP; the defaults for a value the card can't have; the name only at the start of a string.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/realmode.h"
#include "magazine/player/player.h"
#include "tests/support/player_fixture.h"

using namespace playertest;

namespace {
using Environment = std::vector<std::pair<std::string, std::string>>;

struct UltrasndCase {
  const char* what;
  Environment environment;
  uint8_t present;
  uint16_t port;
  uint16_t irq;
};

// Before every case the setup screen's values are 250h and 5, so that what the parse leaves
// alone, and what it replaces by the defaults, both show.
constexpr uint16_t kOtherPort = 0x250, kOtherIrq = 5;

const UltrasndCase kCases[] = {
    {"no variable", {}, 0, kOtherPort, kOtherIrq},
    {"port 240h, IRQ 5", {{"ULTRASND", "240,1,1,5,7"}}, 1, 0x240, 5},
    {"port 220h, IRQ 11", {{"ULTRASND", "220,1,1,11,7"}}, 1, 0x220, 11},
    {"IRQ 15", {{"ULTRASND", "220,1,1,15,7"}}, 1, 0x220, 15},
    {"IRQ 12 at 260h", {{"ULTRASND", "260,5,6,12,7"}}, 1, 0x260, 12},
    {"IRQ 2 at 210h", {{"ULTRASND", "210,1,1,2,7"}}, 1, 0x210, 2},
    {"IRQ 3 at 230h", {{"ULTRASND", "230,1,1,3,7"}}, 1, 0x230, 3},
    {"IRQ 10 is not allowed: both defaults", {{"ULTRASND", "240,1,1,10,7"}}, 1, 0x220, 11},
    {"IRQ 9 is not allowed", {{"ULTRASND", "240,1,1,9,7"}}, 1, 0x220, 11},
    {"port 280h is not allowed, IRQ not looked at", {{"ULTRASND", "280,1,1,5,7"}}, 1, 0x220, 11},
    {"port 200h", {{"ULTRASND", "200,1,1,5,7"}}, 1, 0x220, 11},
    {"empty value", {{"ULTRASND", ""}}, 1, 0x220, 11},
    {"one character", {{"ULTRASND", "2"}}, 1, 0x220, 11},
    {"port only", {{"ULTRASND", "240"}}, 1, 0x220, 11},
    {"IRQ field missing", {{"ULTRASND", "240,1,1,"}}, 1, 0x220, 11},
    {"IRQ 1 then the end", {{"ULTRASND", "240,1,1,1"}}, 1, 0x220, 11},
    {"letters", {{"ULTRASND", "GUS"}}, 1, 0x220, 11},
    {"only the middle digit counts", {{"ULTRASND", "x4y,1,1,7,7"}}, 1, 0x240, 7},
    {"name inside another name", {{"XULTRASND", "240,1,1,5,7"}}, 0, kOtherPort, kOtherIrq},
    {"name inside another value", {{"FOO", "ULTRASND=240,1,1,5,7"}}, 0, kOtherPort, kOtherIrq},
    {"longer name", {{"ULTRASNDX", "240,1,1,5,7"}}, 0, kOtherPort, kOtherIrq},
    {"lower case", {{"ultrasnd", "240,1,1,5,7"}}, 0, kOtherPort, kOtherIrq},
    {"after a look-alike", {{"XULTRASND", "260,1,1,12,7"}, {"ULTRASND", "240,1,1,5,7"}}, 1, 0x240, 5},
    {"after a value that holds it", {{"FOO", "ULTRASND=260,1,1,12,7"}, {"ULTRASND", "230,1,1,7,7"}}, 1, 0x230, 7},
};

class Ultrasnd : public testing::TestWithParam<UltrasndCase> {};

TEST_P(Ultrasnd, SetsPresencePortAndIrq) {
  const UltrasndCase& c = GetParam();
  PlayerMachine m(playerConfig({}, c.environment));
  cardPort = kOtherPort;
  cardIrq = kOtherIrq;
  parseUltrasnd();
  EXPECT_EQ(cardPresent, c.present);
  EXPECT_EQ(cardPort, c.port);
  EXPECT_EQ(cardIrq, c.irq);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ultrasnd, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(UltrasndLoadValues, AreThoseOfTheDefaultCard) {
  PlayerMachine m(playerConfig({}, {}));
  EXPECT_EQ(cardPresent, 0);
  EXPECT_EQ(cardPort, 0x220);
  EXPECT_EQ(cardIrq, 11);
  EXPECT_EQ(masterVolume, 64);
}

// An environment that fills its whole 32 KB segment: the search stops at the segment's end and
// doesn't take what follows the segment for another string.
TEST(UltrasndEnvironmentBound, StopsAtThirtyTwoKilobytes) {
  PlayerMachine m(playerConfig({}, {}));
  RealRegs r;
  r.ax = 0x4800;
  r.bx = 0x0900;  // 36 KB
  realmode::interrupt(0x21, r);
  ASSERT_FALSE(r.carry());
  uint16_t segment = r.ax;
  std::memset(realmode::memory(segment, 0, 0x9000), 'A', 0x9000);
  // One string of 32,767 bytes ends at the bound; a well-formed variable just past it is no part
  // of the environment.
  *realmode::memory(segment, 0x7FFF, 1) = 0;
  const char tail[] = "ULTRASND=240,1,1,5,7";
  std::memcpy(realmode::memory(segment, 0x8000, sizeof tail), tail, sizeof tail);
  uint8_t* psp = realmode::memory(pspSegment, 0x2C, 2);
  psp[0] = segment & 0xFF;
  psp[1] = segment >> 8;
  parseUltrasnd();
  EXPECT_EQ(cardPresent, 0);
  EXPECT_EQ(cardPort, 0x220);
}

}  // namespace
