// Effects: arpeggio, slides, tone portamento, vibrato, volume slides, sample offset, jump, break,
// speed and tempo, and under E the fine slides, pan, retrigger, note cut and note delay.
// Commands 7 and C and sub-commands 3-7 of E have no action: the loader never produces them.
#include "magazine/player/effects.h"

#include <algorithm>

#include "magazine/player/card.h"
#include "magazine/player/song.h"

namespace player {

// Turns a channel's command and parameter into changes of its record: period, frequency, volume,
// trigger and start offset. rowStartAction runs once when a row is read and sets up or remembers
// parameters; perTickAction then applies the continuing effects on the row's later ticks. Panning
// alone writes to the card from here. Jumps, breaks, speed and tempo change the song variables
// that all channels share. The table holds half a wave, and vibrato takes the sign from its
// position.
const uint8_t VibratoTable[32] = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212, 225, 236, 244, 250, 254,
                                  255, 254, 250, 244, 236, 225, 212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

namespace {
// Slides stop one short of the full volume 64. A channel at 64 drops to 63 on any volume slide
// that doesn't lower it further, even a slide by 0.
constexpr uint16_t kSlideVolumeLimit = 63;

uint16_t limitPeriod(int p) { return static_cast<uint16_t>(std::clamp<int>(p, kShortestPeriod, kLongestPeriod)); }
// Leaves ch.period alone, so arpeggio and vibrato can bend the pitch without losing the note they
// bend.
void setFrequency(ChannelState& ch, uint16_t period) { ch.freqControl = periodToFreqControl(period); }
uint16_t limitVolume(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v >= 64 ? kSlideVolumeLimit : v); }

void arpeggioSetUp(ChannelState& ch) {
  ch.arpStep = 0;
  // The three notes are counted in table entries from the one nearest the current period:
  // parameter 47h gives that note, 4 entries on and 7 entries on. Near the end of the table they
  // stop at the last entry.
  int i = nearestNote(ch.period);
  ch.arpPeriods[0] = PeriodTable[i];
  ch.arpPeriods[1] = PeriodTable[std::min(i + (ch.param >> 4), kPeriodEntries - 1)];
  ch.arpPeriods[2] = PeriodTable[std::min(i + (ch.param & 0x0F), kPeriodEntries - 1)];
  if (ch.param != 0) setFrequency(ch, ch.arpPeriods[0]);
}

// Slide up by 13 from period 36 cuts the note and keeps the period.
// Test: Effects.Slides
void slideUp(ChannelState& ch) {
  if (ch.period - ch.param < kShortestPeriod) {
    ch.volume = 0;
    return;
  }
  ch.period = static_cast<uint16_t>(ch.period - ch.param);
  setFrequency(ch, ch.period);
}

void slideDown(ChannelState& ch) {
  // The sum is formed in int and limited before the cast, so it can't wrap.
  ch.period = static_cast<uint16_t>(std::min(ch.period + ch.param, static_cast<int>(kLongestPeriod)));
  setFrequency(ch, ch.period);
}

// Moves towards notePeriod by s without passing it: from 428 to a target of 400 with s = 16 it
// goes 412, then 400.
void tonePortamento(ChannelState& ch, uint8_t s) {
  if (ch.period < ch.notePeriod) ch.period = static_cast<uint16_t>(std::min<int>(ch.period + s, ch.notePeriod));
  if (ch.period > ch.notePeriod) ch.period = static_cast<uint16_t>(std::max<int>(ch.period - s, ch.notePeriod));
  setFrequency(ch, ch.period);
}

// Each half of the parameter that is 0 takes its last value, independently of the other. The speed
// stays in the high four bits, so the halves join with an OR: remembered speed 60h and parameter
// 08h give 68h. The result goes back into param for the later ticks.
void rememberVibrato(ChannelState& ch) {
  uint8_t depth = ch.param & 0x0F;
  uint8_t speed = ch.param & 0xF0;
  if (depth == 0) depth = ch.vibratoDepth;
  if (speed == 0) speed = ch.vibratoSpeed;
  ch.vibratoDepth = depth;
  ch.vibratoSpeed = speed;
  ch.param = static_cast<uint8_t>(depth | speed);
}

// Vibrato 91h on period 428 gives -1, -1, 0, 0, +1, +1, 0, -1.
// Test: Effects.Vibrato
void vibrato(ChannelState& ch, uint8_t param, int shift) {
  // The position wraps at 256, which is one full wave. Bits 2-6 index the table and bit 7 picks
  // the half.
  ch.vibratoPos = static_cast<uint8_t>(ch.vibratoPos + 4 * (param >> 4));
  int a = VibratoTable[(ch.vibratoPos >> 2) & 31] * (param & 0x0F);
  int delta = a >> shift;
  // The first half of the wave shortens the period and so raises the pitch.
  if (ch.vibratoPos < 128) delta = -delta;
  setFrequency(ch, limitPeriod(ch.period + delta));
}

void volumeSlideA(ChannelState& ch) {
  int x = ch.param >> 4, y = ch.param & 0x0F;
  // When both halves are set the upward slide wins: 35h adds 3.
  ch.volume = limitVolume(x != 0 ? ch.volume + x : ch.volume - y);
}

void volumeSlideK(ChannelState& ch) {
  int x = ch.param >> 4, y = ch.param & 0x0F;
  // Here the downward slide wins: 35h takes off 5.
  ch.volume = limitVolume(y != 0 ? ch.volume - y : ch.volume + x);
}

// Sample offset 0Fh on a one-shot sample of 3126 bytes starts at 714.
// Test: Effects.SampleOffset
void sampleOffset(ChannelState& ch) {
  uint32_t o = ch.param * 256u;
  // Without this return an empty sample would keep the loop for one-shot samples from ending.
  if (ch.sampleEnd == 0) return;
  // An offset past the loop's end is folded back into the loop: with start 1000 and length 2000,
  // parameter 10h (4096) becomes 2096.
  if (ch.loopFlag != 0) {
    while (o >= static_cast<uint32_t>(ch.loopStart) + ch.loopLength) o -= ch.loopLength;
  } else {
    while (o >= ch.sampleEnd) o -= ch.sampleEnd;
  }
  ch.startOffset = static_cast<uint16_t>(o);
}

void jumpToOrder(uint8_t param) {
  // Row 63 is the pattern's last, so the pattern ends after this row. breakRow is left alone, so a
  // break on the same row still chooses the row to start at.
  row = 63;
  orderIndex = param;
}

// Break parameters 16h, 3Fh and A0h give rows 16, 45 and 63.
// Test: Jumps.ContinueAtOrderAndRow
void breakToRow(uint8_t param) {
  row = 63;
  uint8_t p = param >= 0x64 ? 0x63 : param;
  breakRow = static_cast<uint16_t>(10 * (p >> 4) + (p & 0x0F));
  // 5Eh and 5Fh read as rows 64 and 65, past the pattern's tables: the next pattern starts at its top.
  if (breakRow >= kRows) breakRow = 0;
}

void speedOrTempo(uint8_t param) {
  if (param == 0) return;
  // Values up to 20h set the ticks per row, larger ones the tempo. The countdown is reloaded too,
  // so the new speed already governs the current row.
  if (param <= 0x20) {
    speed = param;
    tickCountdown = param;
  } else {
    tickIncrement = tickIncrementFor(param);
  }
}

void extendedRowStart(ChannelState& ch, uint8_t c, ExtendedCommand sub, uint8_t y) {
  const int shortest = kShortestPeriod, longest = kLongestPeriod;
  switch (sub) {
    // Extra fine slides move by a quarter of y, rounded down: 0Fh moves 3 and anything below 4
    // moves nothing.
    case ExtendedCommand::ExtraFineSlideDown: ch.period = static_cast<uint16_t>(std::min(ch.period + (y >> 2), longest)); break;
    case ExtendedCommand::FineSlideUp: ch.period = static_cast<uint16_t>(std::max(ch.period - y, shortest)); break;
    case ExtendedCommand::FineSlideDown: ch.period = static_cast<uint16_t>(std::min(ch.period + y, longest)); break;
    case ExtendedCommand::Pan:
      // Channel and voice numbers are the same, so c picks the voice whose pan register is
      // written.
      selectVoice(c);
      writeRegister8(gf1::reg::kPan, y);
      break;
    case ExtendedCommand::FineVolumeUp:
      ch.volume = static_cast<uint16_t>(std::min(ch.volume + y, static_cast<int>(kSlideVolumeLimit)));
      break;
    case ExtendedCommand::FineVolumeDown: ch.volume = static_cast<uint16_t>(std::max(ch.volume - y, 0)); break;
    case ExtendedCommand::ExtraFineSlideUp: ch.period = static_cast<uint16_t>(std::max(ch.period - (y >> 2), shortest)); break;
    default: break;
  }
}

void extendedPerTick(ChannelState& ch, ExtendedCommand sub, uint8_t y) {
  // These act on tick y of the row; if the row has fewer ticks, nothing happens.
  if (ch.tickInRow != y) return;
  switch (sub) {
    case ExtendedCommand::Retrigger:  // the note restarts: the note restarts every y ticks; y = 0 never fires
      // Counting starts over from here, so with y = 3 the note restarts on ticks 3, 6 and 9 of a
      // long row.
      ch.tickInRow = 0;
      ch.trigger = kTriggerStart;
      break;
    case ExtendedCommand::NoteCut:
      ch.volume = 0;
      break;
    case ExtendedCommand::NoteDelay:  // the note held back at row start starts now
      ch.trigger = kTriggerStart;
      ch.vibratoPos = 0;
      ch.period = ch.notePeriod;
      setFrequency(ch, ch.period);
      break;
    default: break;
  }
}
}  // namespace

void rowStartAction(ChannelState& ch, uint8_t c) {
  switch (static_cast<Command>(ch.command)) {
    case Command::Arpeggio: arpeggioSetUp(ch); break;
    case Command::TonePortamento:
      // Parameter 0 reuses the last speed. It is stored in param as well, where perTickAction
      // reads it.
      if (ch.param == 0) ch.param = ch.portaSpeed;
      ch.portaSpeed = ch.param;
      break;
    case Command::Vibrato:
    case Command::FineVibrato: rememberVibrato(ch); break;
    case Command::SampleOffset: sampleOffset(ch); break;
    case Command::JumpToOrder: jumpToOrder(ch.param); break;
    case Command::BreakToRow: breakToRow(ch.param); break;
    case Command::Extended: extendedRowStart(ch, c, extendedCommandOf(ch.param), ch.param & 0x0F); break;
    case Command::SpeedOrTempo: speedOrTempo(ch.param); break;
    default: break;
  }
}

// Runs on every tick but the row's first, so at speed 6 a slide by 2 moves the period by 10 in
// all.
void perTickAction(ChannelState& ch) {
  switch (static_cast<Command>(ch.command)) {
    // Each of the three notes lasts two ticks; arpStep must stay within 0-5.
    case Command::Arpeggio: setFrequency(ch, ch.arpPeriods[ch.arpStep / 2]); break;
    case Command::SlideUp: slideUp(ch); break;
    case Command::SlideDown: slideDown(ch); break;
    case Command::TonePortamento: tonePortamento(ch, ch.param); break;
    case Command::Vibrato: vibrato(ch, ch.param, 7); break;
    case Command::PortamentoVolumeSlide:
      volumeSlideA(ch);
      // The parameter belongs to the volume slide here, so the portamento uses its remembered
      // speed.
      tonePortamento(ch, ch.portaSpeed);
      break;
    case Command::VibratoVolumeSlide:
      volumeSlideK(ch);
      vibrato(ch, static_cast<uint8_t>(ch.vibratoSpeed | ch.vibratoDepth), 7);
      break;
    // Shifting by 9 instead of 7 gives a quarter of the normal depth: at depth 15 the peak is 7
    // instead of 29.
    case Command::FineVibrato: vibrato(ch, ch.param, 9); break;
    case Command::VolumeSlide: volumeSlideA(ch); break;
    case Command::Extended: extendedPerTick(ch, extendedCommandOf(ch.param), ch.param & 0x0F); break;
    default: break;
  }
}

}  // namespace player
