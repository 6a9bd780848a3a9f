// The loader's reading of the S3M header: the order list and orderCount, which patterns it loads,
// channelCount and the voices' pan positions, the initial speed and tempo.
#include <gtest/gtest.h>

#include "magazine/player/card.h"
#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "magazine/player/replay.h"
#include "tests/support/player_fixture.h"

using namespace playertest;

namespace {

// Gives a module with one 16-byte sample and count patterns without events. The order list is left
// for each test to fill.
S3mModule withPatterns(int count) {
  S3mModule m;
  m.samples.push_back({});
  m.samples[0].data.assign(16, 0x80);
  m.patterns.resize(count);
  return m;
}

std::vector<int> loadedOrders() {
  std::vector<int> out;
  for (int i = 0; i < player::orderCount; ++i) out.push_back(player::OrderList[i]);
  return out;
}

// A pattern counts as loaded when its patternCells entry isn't null. The walk goes up by pattern
// number, so an expected list has to be ascending and without duplicates, whatever the order of
// play.
std::vector<int> loadedPatterns() {
  std::vector<int> out;
  for (int p = 0; p < player::kPatternNumbers; ++p)
    if (player::patternCells[p]) out.push_back(p);
  return out;
}

struct OrderCase {
  const char* what;
  std::vector<uint8_t> orders;
  int ordNum;  // -1: the list's length
  std::vector<int> played;
  std::vector<int> loaded;
};

// Each case is loaded from a file with four patterns, so a missing number was left out by the
// order list. {1, 0, 2, 1} plays 1 and 0 and leaves out the trailing 2, while {2, 0, 1, 2} plays 2
// and 0 and takes the trailing 1: the limit fits the highest played number plus one, 2 and then 3.
const OrderCase kOrderCases[] = {
    {"ends at the first FFh", {2, 0, 1, 0xFF, 3, 0xFF}, -1, {2, 0, 1}, {0, 1, 2}},
    {"markers dropped, entries move up", {0, 0xFE, 1, 0xFE, 0xFE, 2, 0xFF, 0xFF}, -1, {0, 1, 2}, {0, 1, 2}},
    // Without FFh, OrdNum - 2 entries play; the two after them still load when they fall within
    // the pattern count.
    {"no FFh: OrdNum - 2 play", {1, 0, 2, 1}, -1, {1, 0}, {0, 1}},
    {"no FFh: the two after may load", {2, 0, 1, 2}, -1, {2, 0}, {0, 1, 2}},
    {"a pattern after the played ones isn't read", {0, 1, 0xFF, 3}, -1, {0, 1}, {0, 1}},
    // Outside the loader's limits: clamped, and never an entry that wasn't stored.
    {"no FFh with markers: only stored entries play", {0, 0xFE, 0xFE, 0xFE, 1}, -1, {0, 1}, {0, 1}},
    {"OrdNum 1 without FFh", {2}, -1, {2}, {2}},
    {"OrdNum 0", {}, 0, {}, {}},
    {"pattern numbers past 99 are dropped", {0, 100, 1, 0xFD, 0xFF}, -1, {0, 1}, {0, 1}},
};

class OrderList : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderList, GivesOrderCountAndTheLoadedPatterns) {
  const OrderCase& c = GetParam();
  S3mModule module = withPatterns(4);
  module.orders = c.orders;
  module.ordNum = c.ordNum;
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(loadedOrders(), c.played);
  EXPECT_EQ(loadedPatterns(), c.loaded);
  // The two entries after the played ones may still hold pattern numbers: {2, 0, 1, 2} plays two,
  // so the check starts at entry 4. From there to entry 255 the list must be FFh.
  for (int i = player::orderCount + 2; i < 256; ++i) ASSERT_EQ(player::OrderList[i], 0xFF) << "entry " << i;
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and no duplicates,
// so the descriptions must still differ once their punctuation is replaced. The cast is needed
// because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, OrderList, testing::ValuesIn(kOrderCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(OrderListLong, ThirtySixPatternNumbersBeforeTwoEnds) {
  S3mModule module = withPatterns(4);
  std::vector<int> expected;
  for (int i = 0; i < 36; ++i) {
    module.orders.push_back(static_cast<uint8_t>(i % 4));
    expected.push_back(i % 4);
  }
  module.orders.push_back(0xFF);
  module.orders.push_back(0xFF);
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  loadModule();
  EXPECT_EQ(player::orderCount, 36);
  EXPECT_EQ(loadedOrders(), expected);
}

TEST(ChannelSettings, GiveChannelCountAndPans) {
  S3mModule module = withPatterns(1);
  module.orders = {0, 0xFF};
  module.channelSettings.fill(0xFF);
  // Settings 0 to 7 are left channels and 8 to 15 right ones; mixing them shows that the pan
  // follows the setting and not the channel's position.
  const uint8_t settings[] = {0x00, 0x09, 0x0A, 0x03, 0x04, 0x0D, 0x0E};
  std::copy(std::begin(settings), std::end(settings), module.channelSettings.begin());
  // A channel past the count, with an event that must change nothing.
  module.patterns[0] = {{.row = 0, .channel = 7, .note = note(4, 0), .instrument = 1, .volume = 20, .command = 'H', .info = 0x91}};
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  loadModule();
  EXPECT_EQ(player::channelCount, 7);
  // Had the stray H91 been converted, 91h would be here.
  EXPECT_EQ(player::commandMemory[7], 0);
  for (int c = 0; c < 7; ++c) {
    auto cell = m.cell(0, 0, c);
    EXPECT_EQ(cell, (std::array<uint8_t, 4>{0, 0, 0, 0})) << "channel " << c;
  }
  ASSERT_CARD_ANSWERS(m);
  // Left settings give 4 and right ones 11. The nine voices without an enabled channel read 11
  // too.
  const int pans[16] = {4, 11, 11, 4, 4, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11};
  for (int v = 0; v < 16; ++v) {
    // The pan register exists once per voice, so the voice must be selected before each read.
    player::selectVoice(static_cast<uint8_t>(v));
    EXPECT_EQ(player::readRegister8(gf1::reg::kPan + gf1::reg::kRead) & 0x0F, pans[v]) << "voice " << v;
  }
}

TEST(ChannelSettings, AllDisabledGiveOneChannel) {
  S3mModule module = withPatterns(1);
  module.orders = {0, 0xFF};
  module.channelSettings.fill(0xFF);
  PlayerMachine m(playerConfig(programFileWith(module.build())));
  loadModule();
  EXPECT_EQ(player::channelCount, 1);
}

struct SongStartCase {
  uint8_t speed, tempo;
  uint16_t expectedSpeed;
  // Two fifths of the tempo, rounded to nearest: tempo 32 gives 12.8, so 13. Tempo 0 gives the
  // same 13 as 32.
  uint32_t ticksPerSecond;
};

TEST(SongStart, SpeedAndTempoFromTheHeader) {
  const SongStartCase cases[] = {{6, 125, 6, 50}, {0, 125, 1, 50}, {31, 255, 31, 102}, {3, 32, 3, 13}, {3, 0, 3, 13}};
  for (const SongStartCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << int(c.speed) << " tempo " << int(c.tempo));
    S3mModule module = withPatterns(1);
    module.orders = {0, 0xFF};
    module.speed = c.speed;
    module.tempo = c.tempo;
    PlayerMachine m(playerConfig(programFileWith(module.build())));
    // A value other than 64, so that the check at the end shows it was set again on the way.
    masterVolume = 10;
    rewindSong();
    loadModule();
    EXPECT_EQ(player::speed, c.expectedSpeed);
    // The increment is a 32-bit fraction of 550: 50 ticks per second give 2^32 / 11, cut to
    // 390451572. The shift needs 64 bits, though the quotient fits in 32.
    EXPECT_EQ(player::tickIncrement, static_cast<uint32_t>((uint64_t{c.ticksPerSecond} << 32) / 550));
    EXPECT_EQ(masterVolume, 64);
  }
}

}  // namespace
