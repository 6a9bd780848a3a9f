// The replay engine: the tick scheduler driven by the card's timer interrupt, row reading, and the
// two passes that take the channels' state to the card's voices. Channel c plays on voice c.
#pragma once
#include <cstdint>

#include "magazine/player/card.h"

namespace player {

constexpr int kChannels = 16;
constexpr uint16_t kTriggerNone = 0, kTriggerSwap = 1, kTriggerStart = 2;
constexpr uint16_t kPlayOnce = 0x00, kPlayLoop = 0x08;  // voice control values that start a voice
constexpr uint32_t interruptRate = 550;  // timer interrupts a second that the tick formula assumes

struct ChannelState {
  CardAddress cardAddress;    // the current instrument's sample
  uint16_t freqControl;       // for the voice's frequency control register
  uint16_t volume;            // 0..64
  uint16_t tickStartVolume;   // volume at the start of the tick: where the next ramp starts
  uint16_t c2Speed;
  uint16_t loopStart;
  uint16_t loopLength;
  uint16_t sampleEnd;         // offset at which playback ends or loops back
  uint16_t period;            // 28..6848; slides change it, vibrato and arpeggio don't
  uint8_t command;            // internal command of the current row
  uint8_t param;
  uint8_t vibratoPos;         // 0..255
  uint8_t vibratoDepth;       // remembered depth, low nibble
  uint8_t vibratoSpeed;       // remembered speed, high nibble in place
  uint16_t notePeriod;        // the last note read: tone-portamento target, delayed note's period
  uint8_t portaSpeed;         // remembered tone-portamento speed
  uint16_t tickInRow;         // ticks since the row started
  uint8_t instrument;         // the instrument last given in the channel
  uint8_t prevInstrument;     // the one before the last change
  uint16_t arpPeriods[3];     // base, base + x semitones, base + y semitones
  uint16_t arpStep;           // 0, 2 or 4
  uint16_t trigger;           // for the next voiceUpdatePass: none, swap, start
  uint16_t loopFlag;          // voice control value that starts the voice
  uint16_t startOffset;       // where the next start, swap or jump positions the voice
};
extern ChannelState channels[kChannels];

// Song position and scheduler.
extern uint16_t speed;           // ticks per row
extern uint16_t tickCountdown;   // ticks left until the next row
extern uint16_t row;             // row to read next; 64 = fetch the next order first
extern uint16_t orderIndex;      // OrderList entry to fetch next
extern uint16_t breakRow;        // row at which the next fetched pattern starts
extern uint16_t currentOrder;    // OrderList entry of the pattern being played
extern uint16_t currentPattern;  // its pattern number
extern uint16_t cellOffset;      // read offsets into the current pattern's cells and VolumeColumn
extern uint16_t volumeOffset;
extern uint32_t tickIncrement;   // fraction of a tick per interrupt, in 2^-32
extern uint32_t tickAccumulator;
extern uint16_t subTick;         // interrupts since the last tick

// floor(floor(2 x tempo / 5) x 2^32 / interruptRate).
uint32_t tickIncrementFor(uint16_t tempo);
uint8_t nearestNote(uint16_t period);
uint16_t periodToFreqControl(uint16_t period);
// The card word of a channel volume under masterVolume.
uint16_t cardVolume(uint16_t volume);

// The real-mode handler of the card's interrupt, installed in the vector table by startMusic.
void musicInterrupt();
// Its replay work, between the acknowledgement and the end of interrupt.
void replayInterrupt();
void runTick();
void readRow();
void silencePass();
void voiceUpdatePass();

void reloadReplayData();

}  // namespace player
