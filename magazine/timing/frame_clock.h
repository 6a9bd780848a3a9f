// The frame clock: a timer interrupt restarted at every vertical retrace and set to fire a little
// before the next, and the one-scan-line raster split in each frame that places the page area.
#pragma once
#include <cstdint>

struct FrameClock {
  uint8_t frameFlag;     // 1 = a frame has begun and not yet been taken
  uint8_t splitPending;  // 1 = pollFrame took this frame; its split is still to be done
  uint16_t timerReload;  // timer count per period, in input clocks; 0 until measured
  uint16_t splitDelay;   // retrace start to the end of displayed line 138, in reading units
  int16_t splitDue;      // the timer reading at or after which this frame's split is due
};
extern FrameClock frameClock;

void waitRetraceStart();
void calibrateSplit();
void measureFramePeriod();
void timerInterrupt();
void waitFrame();
void takeFrame();
void pollFrame();
void performSplit();
// Latches timer channel 0 and returns the negated count (grows by 2 per input clock).
int16_t timerReading();
// The rest of a page-turn step after takeFrame and the change of splitValue: wait for splitDue,
// performSplit, unmask the music.
void finishSplit();
