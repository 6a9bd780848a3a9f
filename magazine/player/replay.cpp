// Replay engine: the card's timer interrupt, a 32-bit accumulator that turns it into the tempo's
// ticks, row reading from the loader's tables, and the two passes that ramp, restart and retune
// the voices on the 4th and 5th interrupt after each tick.
#include "magazine/player/replay.h"

#include <algorithm>
#include <cstring>

#include "machine/cpu.h"
#include "machine/debug_port.h"
#include "machine/realmode.h"
#include "magazine/player/card.h"
#include "magazine/player/effects.h"
#include "magazine/player/song.h"
#include "magazine/player/player.h"

namespace player {

ChannelState channels[kChannels];
uint16_t speed;
uint16_t tickCountdown;
uint16_t row;
uint16_t orderIndex;
uint16_t breakRow;
uint16_t currentOrder;
uint16_t currentPattern;
uint16_t cellOffset;
uint16_t volumeOffset;
uint32_t tickIncrement;
uint32_t tickAccumulator;
uint16_t subTick;

namespace {
constexpr uint16_t kC2Reference = 8363;
constexpr uint16_t kSilencePassInterrupt = 4;
constexpr uint16_t kVoiceUpdateInterrupt = 5;

ChannelState channelAtLoad() {
  ChannelState ch{};
  ch.period = 8363;
  ch.notePeriod = 8363;
  ch.portaSpeed = 0xAB;
  return ch;
}

// C-4 on an instrument with C2 speed 8232 plays period 434, freqControl 217.
// Test: RowReading.NotePeriodsFollowTheC2Speed
uint16_t notePeriodFor(uint16_t p12, uint16_t c2Speed) {
  uint32_t p = PeriodTable[nearestNote(p12)];
  p = p * kC2Reference / (c2Speed ? c2Speed : 1);
  p = std::min<uint32_t>(p, 0xFFFF);
  return static_cast<uint16_t>(std::clamp<uint32_t>(p, kShortestPeriod, kLongestPeriod));
}

bool delaysNote(uint8_t command, uint8_t param) {
  return command == commandByte(Command::Extended) && extendedCommandOf(param) == ExtendedCommand::NoteDelay &&
         (param & 0x0F) != 0;
}
bool keepsPitchOffset(uint8_t command, uint8_t param) {
  return command == commandByte(Command::Extended) &&
         (extendedCommandOf(param) == ExtendedCommand::NoteCut || extendedCommandOf(param) == ExtendedCommand::NoteDelay);
}

void readChannelCell(ChannelState& ch, uint8_t c, const uint8_t* cell, uint8_t volumeByte) {
  ch.tickStartVolume = ch.volume;
  uint8_t i = cellInstrument(cell);
  if (i != 0) {
    ch.prevInstrument = ch.instrument;
    ch.instrument = i;
    const Instrument& entry = InstrumentTable[i - 1];
    ch.cardAddress = entry.cardAddress;
    ch.c2Speed = entry.c2Speed;
    ch.sampleEnd = entry.sampleEnd;
    ch.loopStart = entry.loopStart;
    ch.loopLength = entry.loopLength;
    ch.volume = entry.volume >= 64 ? 63 : entry.volume;
    ch.loopFlag = kPlayOnce;
    ch.trigger = kTriggerSwap;
    if (ch.loopLength != 0) {
      ch.loopFlag = kPlayLoop;
      if (ch.loopStart + ch.loopLength <= ch.sampleEnd) ch.sampleEnd = static_cast<uint16_t>(ch.loopStart + ch.loopLength);
    }
  }
  if (volumeByte != kNoVolume) ch.volume = volumeByte;
  uint8_t command = cellCommand(cell);
  uint8_t param = cellParam(cell);
  uint16_t p12 = cellPeriod(cell);
  if (p12 != 0) {
    uint16_t p = notePeriodFor(p12, ch.c2Speed);
    ch.notePeriod = p;
    bool slideTarget = command == commandByte(Command::TonePortamento) ||  // the note is only the slide's target
                       command == commandByte(Command::PortamentoVolumeSlide);
    if (delaysNote(command, param)) {
      ch.trigger = kTriggerNone;
    } else if (!slideTarget) {
      ch.trigger = kTriggerStart;
      ch.vibratoPos = 0;
      ch.period = p;
      ch.freqControl = periodToFreqControl(p);
    }
  }
  ch.arpStep = 0;
  ch.command = command;
  ch.param = param;
  // From command 7 on (but a note cut or delay) the row starts at the pitch period gives.
  if (command >= commandByte(Command::Unproduced7) && !keepsPitchOffset(command, param))
    ch.freqControl = periodToFreqControl(ch.period);
  rowStartAction(ch, c);
  ch.tickInRow = 0;
}

// Fetches the next order's pattern; false when there is none to play.
bool fetchOrder() {
  if (orderIndex >= orderCount) orderIndex = 0;
  uint8_t p = OrderList[orderIndex];
  // A failed or freed load leaves no pattern: the song stays silent rather than read a block it hasn't.
  if (p >= kPatternNumbers || patternCells[p] == 0 || patternVolumes[p] == 0) return false;
  currentOrder = orderIndex;
  currentPattern = p;
  row = breakRow;
  cellOffset = static_cast<uint16_t>(breakRow * channelCount * kCellBytes);
  volumeOffset = static_cast<uint16_t>(breakRow * channelCount);
  breakRow = 0;
  ++orderIndex;
  return true;
}

// The row for whoever watches the machine (its debug port; on a PC the bytes go nowhere).
void reportRow() {
  cpu::out8(debugport::kPort, debugport::kRowRecord);
  cpu::out8(debugport::kPort, static_cast<uint8_t>(currentOrder));
  cpu::out8(debugport::kPort, static_cast<uint8_t>(currentPattern));
  cpu::out8(debugport::kPort, static_cast<uint8_t>(row));
}

void rampVoiceDown(ChannelState& ch) {
  uint16_t from = cardVolume(ch.tickStartVolume);
  ch.tickStartVolume = 0;
  writeRegister8(gf1::reg::kVolumeControl, kStopRamp);
  startVolumeRamp(from, VolumeTable[0]);
}

// A swap keeps the voice's place in the sample; prevInstrument 0 starts the new one at 0.
// Test: VoicePasses.SwapKeepsThePlaceInTheSample, VoicePasses.FirstSwapStartsAtTheSample
void swapSample(ChannelState& ch) {
  uint16_t offset = 0;
  if (ch.prevInstrument != 0) {
    uint16_t position = readVoicePositionOffset();
    offset = static_cast<uint16_t>(position - InstrumentTable[ch.prevInstrument - 1].cardAddress.offset);
  }
  // An instrument without sample data would make sampleEnd - 1 wrap to FFFFh: it swaps in at 0.
  if (ch.sampleEnd == 0) offset = 0;
  else if (offset >= ch.sampleEnd) offset = static_cast<uint16_t>(ch.sampleEnd - 1);
  if (ch.startOffset == 0) ch.startOffset = offset;
  writeVoicePosition(cardAddressPlus(ch.cardAddress, ch.startOffset));
  settleDelay();
  writeVoiceEnd(cardAddressPlus(ch.cardAddress, ch.sampleEnd));
  writeVoiceLoopStart(cardAddressPlus(ch.cardAddress, ch.loopStart));
  writeRegister8(gf1::reg::kVoiceControl, static_cast<uint8_t>(ch.loopFlag));
  settleDelay();
}

void prepareStart(ChannelState& ch) {
  writeRegister8(gf1::reg::kVoiceControl, kStopVoice);
  settleDelay();
  writeVoicePosition(cardAddressPlus(ch.cardAddress, ch.startOffset));
  settleDelay();
  if (ch.instrument != ch.prevInstrument) {
    writeVoiceEnd(cardAddressPlus(ch.cardAddress, ch.sampleEnd));
    writeVoiceLoopStart(cardAddressPlus(ch.cardAddress, ch.loopStart));
    writeRegister8(gf1::reg::kVoiceControl, kStopVoice);
    settleDelay();
  }
}
}  // namespace

uint32_t tickIncrementFor(uint16_t tempo) {
  uint64_t rate = 2u * tempo / 5;
  return static_cast<uint32_t>((rate << 32) / interruptRate);
}

// Ties go to the longer period; past either end of the table, its end.
// Test: PeriodHelpers.NearestNote
uint8_t nearestNote(uint16_t p) {
  for (int i = 0; i < kPeriodEntries; ++i) {
    if (PeriodTable[i] == p) return static_cast<uint8_t>(i);
    if (PeriodTable[i] < p) {
      if (i == 0) return 0;
      return static_cast<uint8_t>(p - PeriodTable[i] < PeriodTable[i - 1] - p ? i : i - 1);
    }
  }
  return kPeriodEntries - 1;
}

uint16_t periodToFreqControl(uint16_t p) {
  uint32_t q = 3'491'538u / (p ? p : 1);
  uint32_t scaled = q * 100;
  uint32_t f = scaled / 3700 + (scaled % 3700 >= 1850 ? 1 : 0);
  return static_cast<uint16_t>(std::min<uint32_t>(f, 0xFFFF));
}

uint16_t cardVolume(uint16_t volume) {
  // A volume or a master volume (the 32-bit side's) above 64 would index past VolumeTable: 64.
  uint32_t v = std::min<uint16_t>(volume, 64);
  uint32_t m = std::min<uint16_t>(masterVolume, 64);
  return VolumeTable[(v * m + 32) / 64];
}

void musicInterrupt() {
  acknowledgeCardTimer();
  replayInterrupt();
  endCardInterrupt();
}

// At tempo 125 the first tick comes on the 12th interrupt, then every 11 (12, 23, 34, ...).
// Test: Scheduler.TempoDecidesTheInterruptsOfTicks
void replayInterrupt() {
  if (!moduleReady) return;  // nothing loaded (or the load failed): no replay work
  ++subTick;
  uint32_t before = tickAccumulator;
  tickAccumulator += tickIncrement;
  if (tickAccumulator < before) {
    subTick = 0;
    runTick();
    return;
  }
  if (subTick == kSilencePassInterrupt) silencePass();
  else if (subTick == kVoiceUpdateInterrupt) voiceUpdatePass();
}

void runTick() {
  if (--tickCountdown == 0) {
    readRow();
    return;
  }
  for (int c = 0; c < channelCount; ++c) {
    ChannelState& ch = channels[c];
    ch.tickStartVolume = ch.volume;
    ++ch.tickInRow;
    ch.arpStep = static_cast<uint16_t>(ch.arpStep + 2 == 6 ? 0 : ch.arpStep + 2);
    if (ch.command == 0 && ch.param == 0) continue;
    perTickAction(ch);
  }
}

void readRow() {
  tickCountdown = speed;
  if (row >= kRows && !fetchOrder()) {
    moduleReady = false;
    return;
  }
  reportRow();
  const uint8_t* cells = realmode::memory(patternCells[currentPattern], cellOffset, kCellBytes * channelCount);
  const uint8_t* volumes = realmode::memory(patternVolumes[currentPattern], volumeOffset, channelCount);
  for (int c = 0; c < channelCount; ++c)
    readChannelCell(channels[c], static_cast<uint8_t>(c), cells + kCellBytes * c, volumes[c]);
  cellOffset = static_cast<uint16_t>(cellOffset + kCellBytes * channelCount);
  volumeOffset = static_cast<uint16_t>(volumeOffset + channelCount);
  ++row;
}

void silencePass() {
  for (int c = 0; c < channelCount; ++c) {
    ChannelState& ch = channels[c];
    selectVoice(static_cast<uint8_t>(c));
    bool restarts = ch.trigger == kTriggerStart || (ch.trigger == kTriggerSwap && ch.instrument != ch.prevInstrument) ||
                    (ch.trigger == kTriggerNone && ch.startOffset != 0);
    if (restarts) rampVoiceDown(ch);
  }
}

void voiceUpdatePass() {
  for (int c = 0; c < channelCount; ++c) {
    ChannelState& ch = channels[c];
    selectVoice(static_cast<uint8_t>(c));
    if (ch.trigger == kTriggerStart) {
      prepareStart(ch);
    } else if (ch.trigger == kTriggerSwap) {
      if (ch.instrument != ch.prevInstrument) swapSample(ch);
    } else if (ch.startOffset != 0) {
      writeVoicePosition(cardAddressPlus(ch.cardAddress, ch.startOffset));
      settleDelay();
    }
    uint16_t from = cardVolume(ch.tickStartVolume);
    uint16_t to = cardVolume(ch.volume);
    writeRegister8(gf1::reg::kVolumeControl, kStopRamp);
    if ((from >> 8) == (to >> 8)) writeRegister16(gf1::reg::kCurrentVolume, to);
    else startVolumeRamp(from, to);
    writeRegister16(gf1::reg::kFrequency, ch.freqControl);
  }
  for (int c = 0; c < channelCount; ++c) {
    if (channels[c].trigger != kTriggerStart) continue;
    selectVoice(static_cast<uint8_t>(c));
    writeRegister8(gf1::reg::kVoiceControl, static_cast<uint8_t>(channels[c].loopFlag));
    settleDelay();
  }
  for (int c = 0; c < channelCount; ++c) {
    channels[c].trigger = kTriggerNone;
    channels[c].startOffset = 0;
  }
}

void reloadReplayData() {
  for (ChannelState& ch : channels) ch = channelAtLoad();
  speed = 0;
  tickCountdown = 0;
  row = 0;
  orderIndex = 0;
  breakRow = 0;
  currentOrder = 0;
  currentPattern = 0;
  cellOffset = 0;
  volumeOffset = 0;
  tickIncrement = 0;
  tickAccumulator = 0;
  subTick = 0;
}

}  // namespace player

using namespace player;

void rewindSong() {
  orderIndex = 0;
  row = kRows;
  speed = 6;
  tickCountdown = 1;
}

void startMusic() {
  for (int c = 0; c < channelCount; ++c) {
    channels[c].freqControl = 0;
    channels[c].volume = 0;
  }
  tickAccumulator = 0;
  subTick = 20;
  installCardInterrupt(musicInterrupt);
  cpu::out8(static_cast<uint16_t>(cardPort + gf1::port::kMixControl), gf1::mix::kLineOut);
}
