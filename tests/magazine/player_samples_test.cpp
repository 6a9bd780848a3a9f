// The loader's instruments: InstrumentTable's fields from the instrument records, the samples in
// card memory (signed, packed from address 0, one extra byte after each), and the guards for
// samples outside the loader's limits.
#include <gtest/gtest.h>

#include "magazine/player/loader.h"
#include "magazine/player/player.h"
#include "tests/support/player_fixture.h"

using namespace playertest;

namespace {

std::vector<uint8_t> samplesOf(size_t n, int seed) {
  std::vector<uint8_t> d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i * 7 + seed * 31 + (i >> 8));
  return d;
}

S3mModule moduleWith(std::vector<S3mSample> samples) {
  S3mModule m;
  m.orders = {0, 0xFF};
  m.patterns.resize(1);
  m.samples = std::move(samples);
  return m;
}

uint8_t signedByte(uint8_t unsignedSample) { return static_cast<uint8_t>(unsignedSample - 0x80); }

struct Loaded {
  uint32_t address;
  uint16_t sampleEnd, loopStart, loopLength, volume, c2Speed;
};

Loaded entry(int instrument) {
  const player::Instrument& e = player::InstrumentTable[instrument - 1];
  return {player::linearCardAddress(e.cardAddress), e.sampleEnd, e.loopStart, e.loopLength, e.volume, e.c2Speed};
}

// The card holds the converted bytes and then the extra byte.
void expectOnCard(PlayerMachine& m, uint32_t address, const std::vector<uint8_t>& expected) {
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(m.machine.gf1().dram(address + static_cast<uint32_t>(i)), expected[i]) << "card byte " << address + i;
}

TEST(Samples, LoopedOneShotAndEmptyInstruments) {
  S3mSample looped{.data = samplesOf(3126, 1), .loopBegin = 2242, .loopEnd = 3126, .volume = 50, .flags = 1, .c2Speed = 8232};
  S3mSample fromStart{.data = samplesOf(3000, 2), .loopBegin = 0, .loopEnd = 2500, .volume = 64, .flags = 1, .c2Speed = 16000};
  S3mSample oneShot{.data = samplesOf(1000, 3), .loopBegin = 10, .loopEnd = 20, .volume = 9, .flags = 0};
  S3mSample empty{.type = 0, .data = samplesOf(100, 4), .volume = 40, .c2Speed = 11025};
  S3mSample noLength{.data = {}, .length = 0, .volume = 30, .c2Speed = 22050};
  PlayerMachine m(playerConfig(programFileWith(moduleWith({looped, fromStart, oneShot, empty, noLength}).build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);

  Loaded a = entry(1), b = entry(2), c = entry(3), d = entry(4), e = entry(5);
  EXPECT_EQ(a.address, 0u);
  EXPECT_EQ(a.sampleEnd, 3126);
  EXPECT_EQ(a.loopStart, 2241);
  EXPECT_EQ(a.loopLength, 884);
  EXPECT_EQ(a.volume, 50);
  EXPECT_EQ(a.c2Speed, 8232);
  // Data after the loop's end is not uploaded.
  EXPECT_EQ(b.address, 3127u);
  EXPECT_EQ(b.sampleEnd, 2500);
  EXPECT_EQ(b.loopStart, 0);
  EXPECT_EQ(b.loopLength, 2500);
  EXPECT_EQ(c.address, 3127u + 2501u);
  EXPECT_EQ(c.sampleEnd, 1000);
  EXPECT_EQ(c.loopLength, 0);
  EXPECT_EQ(c.loopStart, 0);
  // Empty instruments keep the values they had before loading.
  EXPECT_EQ(d.sampleEnd, 0);
  EXPECT_EQ(d.volume, 0);
  EXPECT_EQ(d.c2Speed, 8363);
  EXPECT_EQ(e.sampleEnd, 0);
  EXPECT_EQ(e.volume, 0);
  // Entry 100, the key-off instrument, stays silent.
  EXPECT_EQ(entry(100).sampleEnd, 0);
  EXPECT_EQ(entry(100).volume, 0);

  ASSERT_CARD_ANSWERS(m);
  std::vector<uint8_t> card;
  for (uint8_t s : looped.data) card.push_back(signedByte(s));
  card.push_back(signedByte(looped.data[2241]));
  for (int i = 0; i < 2500; ++i) card.push_back(signedByte(fromStart.data[i]));
  card.push_back(signedByte(fromStart.data[0]));
  for (uint8_t s : oneShot.data) card.push_back(signedByte(s));
  card.push_back(signedByte(oneShot.data[999]));
  expectOnCard(m, 0, card);
}

// 16-bit samples play as their high bytes, stereo ones as their left channel (stored first).
TEST(Samples, SixteenBitAndStereoAsEightBitMono) {
  std::vector<uint8_t> wide;
  for (int i = 0; i < 300; ++i) {
    wide.push_back(static_cast<uint8_t>(i * 13));  // low byte
    wide.push_back(static_cast<uint8_t>(i * 5));   // high byte
  }
  std::vector<uint8_t> stereo = samplesOf(400, 5);  // 200 left, then 200 right
  S3mSample sixteen{.data = wide, .loopBegin = 100, .loopEnd = 300, .flags = 1 | 4};
  S3mSample twoChannels{.data = stereo, .length = 200, .flags = 2};
  PlayerMachine m(playerConfig(programFileWith(moduleWith({sixteen, twoChannels}).build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(entry(1).sampleEnd, 300);
  EXPECT_EQ(entry(1).loopStart, 99);
  EXPECT_EQ(entry(1).loopLength, 200);
  EXPECT_EQ(entry(2).address, 301u);
  EXPECT_EQ(entry(2).sampleEnd, 200);
  ASSERT_CARD_ANSWERS(m);
  std::vector<uint8_t> card;
  for (int i = 0; i < 300; ++i) card.push_back(signedByte(static_cast<uint8_t>(i * 5)));
  card.push_back(signedByte(static_cast<uint8_t>(99 * 5)));
  for (int i = 0; i < 200; ++i) card.push_back(signedByte(stereo[i]));
  card.push_back(signedByte(stereo[199]));
  expectOnCard(m, 0, card);
}

TEST(Samples, OutsideTheLimits) {
  // Loop end 0 with a begin above 0 would give a wrapped loop length: played once.
  S3mSample badLoop{.data = samplesOf(500, 6), .loopBegin = 100, .loopEnd = 0, .flags = 1};
  // A loop beginning past its end: played once.
  S3mSample backwards{.data = samplesOf(500, 7), .loopBegin = 400, .loopEnd = 300, .flags = 1};
  // 65,535 bytes: the read of length + 1 would not fit 16 bits; cut to 65,534.
  S3mSample huge{.data = samplesOf(65535, 8)};
  S3mSample after{.data = samplesOf(10, 9)};
  PlayerMachine m(playerConfig(programFileWith(moduleWith({badLoop, backwards, huge, after}).build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(entry(1).sampleEnd, 500);
  EXPECT_EQ(entry(1).loopLength, 0);
  EXPECT_EQ(entry(1).loopStart, 0);
  EXPECT_EQ(entry(2).sampleEnd, 300);
  EXPECT_EQ(entry(2).loopLength, 0);
  EXPECT_EQ(entry(3).address, 501u + 301u);
  EXPECT_EQ(entry(3).sampleEnd, 65534);
  EXPECT_EQ(entry(4).address, 501u + 301u + 65535u);
  player::CardAddress fourth = player::InstrumentTable[3].cardAddress;
  EXPECT_EQ(fourth.bank, 1);  // the offset's carry went into the bank
  EXPECT_EQ(fourth.offset, static_cast<uint16_t>(501u + 301u + 65535u));
}

TEST(Samples, OnlyNinetyNineInstrumentsLoad) {
  std::vector<S3mSample> many(120, S3mSample{.data = samplesOf(16, 1), .volume = 33});
  PlayerMachine m(playerConfig(programFileWith(moduleWith(many).build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(entry(99).sampleEnd, 16);
  EXPECT_EQ(entry(99).volume, 33);
  EXPECT_EQ(entry(100).sampleEnd, 0);
  EXPECT_EQ(entry(100).volume, 0);
}

// Sample data past the card's 1 MB is left out: the instrument plays nothing.
TEST(Samples, CardMemoryEndsAtOneMegabyte) {
  std::vector<S3mSample> big(17, S3mSample{.data = {}, .length = 65534, .volume = 64});
  PlayerMachine m(playerConfig(programFileWith(moduleWith(big).build())));
  loadModule();
  ASSERT_EQ(playerErrorCode(), 0);
  EXPECT_EQ(entry(16).sampleEnd, 65534);
  EXPECT_EQ(entry(16).address, 15u * 65535u);
  EXPECT_EQ(entry(17).sampleEnd, 0);
}

}  // namespace
