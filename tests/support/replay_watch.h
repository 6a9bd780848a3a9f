// Watches the replay in a running program from the machine's side: every entry of the card's
// interrupt with its virtual time, which of the replay's passes it ran, the level each restarting
// voice had when its restart stopped it, the rows the replay read (from the machine's debug port)
// with the speed and tempo they were played at, and the card's output with the frames where voices
// restarted. Nothing of it changes the run: it reads the player's variables and the card's voices
// between interrupts.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/machine.h"

struct ReplayWatch {
  struct Row {
    TimePs at;
    unsigned order, pattern, row;
    unsigned speed = 0;          // ticks of this row, as the row's own commands left them
    uint32_t tickIncrement = 0;  // the tempo's fraction of a tick per interrupt, likewise
  };
  std::vector<TimePs> interrupts;        // every call of the card's interrupt handler
  std::vector<TimePs> ticks;             // the interrupts that ran a tick
  std::vector<TimePs> silencePasses;     // the interrupts that ran silencePass, one per tick at most
  std::vector<TimePs> passGaps;          // from a tick's silencePass to its voiceUpdatePass
  std::vector<int> restartLevels;        // a restarting voice's level (0-4095) as voiceUpdatePass stops it
  std::vector<Row> rows;
  bool captureOutput = false;            // keep the card's output (set before the run)
  std::vector<int16_t> output;           // stereo frames from the first card interrupt on
  std::vector<size_t> restartFrames;     // output frames at which a voiceUpdatePass restarted voices

  // Hooks the watch into a machine configuration for a run with the card at IRQ irq.
  void attach(MachineConfig& config, int irq = 11);
  TimePs smallestPassGap() const;
  int loudestRestart() const;
};
