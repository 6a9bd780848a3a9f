// Watches the replay in a running program from the machine's side: every entry of the card's
// interrupt with its virtual time, which of the replay's passes it ran, the level each restarting
// voice had when its restart stopped it, and the rows the replay read. Nothing of it changes the
// run: it reads the player's variables and the card's voices between interrupts.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/machine.h"

struct ReplayWatch {
  struct Row {
    TimePs at;
    unsigned order, pattern, row;
  };
  std::vector<TimePs> interrupts;        // every call of the card's interrupt handler
  std::vector<TimePs> ticks;             // the interrupts that ran a tick
  std::vector<TimePs> silencePasses;     // the interrupts that ran silencePass, one per tick at most
  std::vector<TimePs> passGaps;          // from a tick's silencePass to its voiceUpdatePass
  std::vector<int> restartLevels;        // a restarting voice's level (0-4095) as voiceUpdatePass stops it
  std::vector<Row> rows;

  // Hooks the watch into a machine configuration for a run with the card at IRQ irq.
  void attach(MachineConfig& config, int irq = 11);
  TimePs smallestPassGap() const;
  int loudestRestart() const;
};
