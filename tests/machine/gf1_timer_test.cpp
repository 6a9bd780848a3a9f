// The GF1's timers and the interrupt they give the replay: periods by count, the expired flags, the
// IRQ line held while a timer IRQ is pending and dropped by 45h, and the 550 interrupts a second
// delivered on average while the IRQ is held off at the 8259 for part of every frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "machine/ports.h"
#include "machine/realmode.h"
#include "tests/machine/gf1_card_ports.h"

using gf1test::CardPorts;

namespace {
constexpr TimePs kFramePs = 16'683'333'333;  // a 59.94 Hz frame

CardPorts gCard;
int gCalls = 0;
std::vector<TimePs> gCallTimes;

// The replay's acknowledgement: 45h := 00h, 45h := 08h, then end of interrupt at both 8259s.
void musicInterrupt() {
  ++gCalls;
  gCallTimes.push_back(currentMachine().now());
  gCard.write8(gf1::reg::kTimerControl, 0x00);
  gCard.write8(gf1::reg::kTimerControl, 0x08);
  cpu::out8(pic::kSlaveCommand, pic::kNonSpecificEoi);
  cpu::out8(pic::kMasterCommand, pic::kNonSpecificEoi);
}

void setIrq11Mask(bool masked) {
  uint8_t m = cpu::in8(pic::kSlaveMask);
  cpu::out8(pic::kSlaveMask, masked ? (m | 0x08) : (m & ~0x08));
}

// The player's start-up of the card at IRQ 11: latch, timer 2 at FDh, its vector, unmasked.
void startMusicTimer(Machine& m, bool installHandler = true) {
  gCalls = 0;
  gCallTimes.clear();
  gCard = CardPorts{};
  gCard.bringUp(16, 0x07);
  cpu::cli();
  gCard.out(gf1::port::kMixControl, 0x4B);
  gCard.out(gf1::port::kIrqDmaLatch, 0x45);
  gCard.out(gf1::port::kMixControl, 0x09);
  gCard.write8(gf1::reg::kReset, 0x03);
  gCard.write8(gf1::reg::kTimer2Count, 0xFD);
  gCard.write8(gf1::reg::kTimerControl, 0x08);
  gCard.out(gf1::port::kTimerCommand, gf1::kTimerControlIndex);
  gCard.out(gf1::port::kTimerData, 0x02);
  if (installHandler) {
    uint32_t fp = realmode::farPointer(musicInterrupt);
    m.memory().setWord(0x73 * 4, static_cast<uint16_t>(fp));
    m.memory().setWord(0x73 * 4 + 2, static_cast<uint16_t>(fp >> 16));
  }
  setIrq11Mask(false);
  cpu::sti();
}

TEST(Gf1Timer, CountFDhInterruptsFiveHundredFiftyTimesASecond) {
  BareMachine bare;
  startMusicTimer(bare.machine);
  TimePs t0 = bare.machine.now();
  gf1test::runWithInterrupts(bare.machine, t0 + 2 * kPsPerSecond);
  EXPECT_NEAR(gCalls, 1100, 1);
  ASSERT_GE(gCallTimes.size(), 3u);
  // Consecutive calls 1/550 s apart, give or take the 10 us steps the test runs in.
  for (size_t i = 2; i < gCallTimes.size(); ++i)
    ASSERT_NEAR(static_cast<double>(gCallTimes[i] - gCallTimes[i - 1]), 1e12 / 550, 11e6) << i;
}

constexpr TimePs kPeriodPs = kPsPerSecond / 550;

// The frame clock holds the card's IRQ off for half of every frame (from a little before the
// retrace to the split); the periods that end then are owed and come one by one after it, never
// closer than a quarter period to the one before, so over 10 virtual seconds the handler runs 550
// times a second within 0.1 % and no two calls are a burst.
TEST(Gf1Timer, FiveHundredFiftyASecondWhileMaskedForHalfOfEveryFrame) {
  BareMachine bare;
  Machine& m = bare.machine;
  startMusicTimer(m);
  TimePs t0 = m.now();
  int maxOwed = 0;
  for (TimePs frame = t0; frame < t0 + 10 * kPsPerSecond; frame += kFramePs) {
    gf1test::runWithInterrupts(m, frame);
    setIrq11Mask(true);
    gf1test::runWithInterrupts(m, frame + kFramePs / 2);
    maxOwed = std::max(maxOwed, m.gf1().timerPeriodsOwed(2));
    setIrq11Mask(false);
  }
  gf1test::runWithInterrupts(m, t0 + 10 * kPsPerSecond);
  EXPECT_NEAR(gCalls, 5500, 5.5);
  EXPECT_GE(maxOwed, 3) << "several periods end in every half frame held off";
  TimePs closest = kNever;
  for (size_t i = 1; i < gCallTimes.size(); ++i) closest = std::min(closest, gCallTimes[i] - gCallTimes[i - 1]);
  EXPECT_GE(closest, kPeriodPs / 4 - 10 * kPsPerUs) << "owed periods come spaced, not in a burst";
  EXPECT_LT(closest, kPeriodPs / 2) << "and closer than a period, to make up for the hold";
}

struct SpacingCase {
  const char* what;
  bool programVoices;  // the handler selects a voice after its acknowledgement
  TimePs spacing;
};
class Gf1TimerSpacing : public ::testing::TestWithParam<SpacingCase> {};

// An owed period sets the status a quarter period after the acknowledgement, two thirds of
// one when the voices were programmed since: a ramp started by the handler runs to its end.
TEST_P(Gf1TimerSpacing, OwedPeriodsComeSpacedAfterTheAcknowledgement) {
  const SpacingCase& c = GetParam();
  BareMachine bare;
  Machine& m = bare.machine;
  startMusicTimer(m, false);
  cpu::cli();  // nobody takes the interrupt
  Gf1& gf1 = m.gf1();
  bare.runUntil(m.now() + kPeriodPs + 10 * kPsPerUs);
  EXPECT_TRUE(gf1.irqLineHigh());
  EXPECT_EQ(gCard.in(gf1::port::kIrqStatus) & 0x08, 0x08) << "timer 2 IRQ pending";
  bare.runUntil(m.now() + 2 * kPeriodPs);
  EXPECT_EQ(gf1.timerPeriodsOwed(2), 2);
  EXPECT_EQ(gf1.timerInterruptsRaised(2), 1u);

  gCard.write8(gf1::reg::kTimerControl, 0x00);
  EXPECT_FALSE(gf1.irqLineHigh()) << "taking the enable away drops the line";
  EXPECT_EQ(m.pic().slave().irr & 0x08, 0x08) << "the first edge's request waits at the 8259";
  gCard.write8(gf1::reg::kTimerControl, 0x08);
  TimePs acknowledged = m.now();
  if (c.programVoices) gCard.out(gf1::port::kVoiceSelect, 3);
  EXPECT_FALSE(gf1.irqLineHigh()) << "an owed period does not follow the acknowledgement at once";
  bare.runUntil(acknowledged + c.spacing - 5 * kPsPerUs);
  EXPECT_FALSE(gf1.irqLineHigh());
  bare.runUntil(acknowledged + c.spacing + 5 * kPsPerUs);
  EXPECT_TRUE(gf1.irqLineHigh()) << "the owed period comes " << c.what;
  EXPECT_EQ(gf1.timerPeriodsOwed(2), 1);
  EXPECT_EQ(gf1.timerInterruptsRaised(2), 2u);
}

INSTANTIATE_TEST_SUITE_P(Handlers, Gf1TimerSpacing,
                         ::testing::Values(SpacingCase{"a quarter period later", false, kPeriodPs / 4},
                                           SpacingCase{"two thirds of a period later", true, kPeriodPs * 2 / 3}),
                         [](const auto& info) { return info.param.programVoices ? "AfterVoiceWork" : "AfterNothing"; });

TEST(Gf1Timer, DisablingTheIrqWithNothingPendingOwesNothing) {
  BareMachine bare;
  Machine& m = bare.machine;
  startMusicTimer(m, false);
  cpu::cli();
  gCard.write8(gf1::reg::kTimerControl, 0x00);
  bare.runUntil(m.now() + kPsPerSecond / 10);
  EXPECT_FALSE(m.gf1().irqLineHigh());
  gCard.write8(gf1::reg::kTimerControl, 0x08);
  EXPECT_FALSE(m.gf1().irqLineHigh()) << "periods that ended while disabled are not owed";
  EXPECT_EQ(m.gf1().timerPeriodsOwed(2), 0);
}

// A hold longer than two frames (the start-up's measurements) counts once, and the periods
// start afresh from its acknowledgement: one call at the release, the next a full period later.
TEST(Gf1Timer, AHoldLongerThanTwoFramesCountsOnce) {
  BareMachine bare;
  Machine& m = bare.machine;
  startMusicTimer(m);
  setIrq11Mask(true);
  gf1test::runWithInterrupts(m, m.now() + 2 * kPsPerSecond);
  EXPECT_EQ(gCalls, 0);
  EXPECT_GT(m.gf1().timerPeriodsOwed(2), 1000);
  setIrq11Mask(false);
  EXPECT_EQ(gCalls, 1) << "the held period only";
  EXPECT_EQ(m.gf1().timerPeriodsOwed(2), 0);
  gf1test::runWithInterrupts(m, gCallTimes[0] + 10 * kPeriodPs + 40 * kPsPerUs);
  ASSERT_EQ(gCalls, 11);
  for (int i = 1; i < 11; ++i)  // the acknowledgement a few microseconds after the call restarts the periods
    EXPECT_NEAR(static_cast<double>(gCallTimes[i] - gCallTimes[i - 1]), static_cast<double>(kPeriodPs), 30e6) << "no burst after it, call " << i;
}

struct PeriodCase {
  int timer;
  uint8_t count;
  double perSecond;
};
class Gf1TimerPeriod : public ::testing::TestWithParam<PeriodCase> {};

// A period is (256 - count) units; a unit of timer 2 is 1/1650 s and one of timer 1 is
// 1/6600 s in this model (FDh on timer 2 gives the 550 a second the replay is built on).
TEST_P(Gf1TimerPeriod, StatusIsSetOncePerPeriod) {
  const PeriodCase& c = GetParam();
  BareMachine bare;
  CardPorts card;
  card.bringUp(16, 0x03);
  uint8_t enable = c.timer == 1 ? 0x04 : 0x08;
  card.write8(c.timer == 1 ? 0x46 : 0x47, c.count);
  card.write8(gf1::reg::kTimerControl, enable);
  card.out(gf1::port::kTimerCommand, gf1::kTimerControlIndex);
  card.out(gf1::port::kTimerData, c.timer == 1 ? 0x01 : 0x02);
  TimePs end = bare.machine.now() + 2 * kPsPerSecond;
  while (bare.machine.now() < end) {
    bare.runUntil(bare.machine.now() + 20 * kPsPerUs);
    if (card.in(gf1::port::kIrqStatus) & enable) {  // acknowledge as a handler would
      card.write8(gf1::reg::kTimerControl, 0x00);
      card.write8(gf1::reg::kTimerControl, enable);
    }
  }
  EXPECT_NEAR(static_cast<double>(bare.machine.gf1().timerInterruptsRaised(c.timer)), 2 * c.perSecond, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Counts, Gf1TimerPeriod,
                         ::testing::Values(PeriodCase{2, 0xFD, 550.0}, PeriodCase{2, 0xF0, 1650.0 / 16},
                                           PeriodCase{2, 0x00, 1650.0 / 256}, PeriodCase{1, 0xF4, 550.0},
                                           PeriodCase{1, 0x00, 6600.0 / 256}));

TEST(Gf1Timer, ExpiredFlagsAtBPlus8AndTheirMaskAndClear) {
  BareMachine bare;
  CardPorts card;
  card.bringUp(16, 0x03);
  card.write8(gf1::reg::kTimer2Count, 0xFF);
  card.out(gf1::port::kTimerCommand, gf1::kTimerControlIndex);
  card.out(gf1::port::kTimerData, 0x22);  // start timer 2 with its expired flag masked
  bare.runUntil(bare.machine.now() + kPsPerMs);
  EXPECT_EQ(card.in(gf1::port::kTimerCommand), 0x00);
  card.out(gf1::port::kTimerData, 0x02);
  bare.runUntil(bare.machine.now() + kPsPerMs);
  EXPECT_EQ(card.in(gf1::port::kTimerCommand), 0xA0) << "timer 2 expired";
  EXPECT_EQ(card.in(gf1::port::kIrqStatus) & 0x08, 0x00) << "no IRQ status without the 45h enable";
  card.out(gf1::port::kTimerData, 0x80);
  EXPECT_EQ(card.in(gf1::port::kTimerCommand), 0x00);
  EXPECT_TRUE(bare.machine.events().armed(EventSlot::CardTimer)) << "clearing the flags does not stop it";
  card.out(gf1::port::kTimerData, 0x00);
  EXPECT_FALSE(bare.machine.events().armed(EventSlot::CardTimer)) << "a stopped timer has no event";
}

TEST(Gf1Timer, ANewCountTakesEffectAtTheNextOverflow) {
  BareMachine bare;
  CardPorts card;
  card.bringUp(16, 0x03);
  card.write8(gf1::reg::kTimer2Count, 0x00);  // 155 ms
  card.write8(gf1::reg::kTimerControl, 0x08);
  card.out(gf1::port::kTimerCommand, gf1::kTimerControlIndex);
  card.out(gf1::port::kTimerData, 0x02);
  TimePs started = bare.machine.now();
  card.write8(gf1::reg::kTimer2Count, 0xFF);  // 1/1650 s, from the first reload on
  Gf1& gf1 = bare.machine.gf1();
  bare.runUntil(started + 150 * kPsPerMs);
  EXPECT_EQ(gf1.timerInterruptsRaised(2), 0u);
  bare.runUntil(started + 256 * kPsPerSecond / 1650 + 2 * kPsPerUs);
  EXPECT_EQ(gf1.timerInterruptsRaised(2), 1u);
  bare.runUntil(bare.machine.now() + kPsPerSecond / 1650);
  EXPECT_EQ(gf1.timerPeriodsOwed(2), 1) << "the next period is 1/1650 s";
}
}  // namespace
