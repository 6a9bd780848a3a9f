/*
 * Two hooks placed in the machine's configuration collect the data. The row sink appends each row
 * as it is reported, and the interrupt observer brackets every call of the handler: on entry it
 * stamps the time and samples voice levels, on return it reads the player's subTick to tell which
 * pass has just run. The two summaries then reduce the collected gaps and levels to one extreme
 * value each.
 */
#include "tests/support/replay_watch.h"

#include <algorithm>
#include <memory>

#include "magazine/player/loader.h"
#include "magazine/player/replay.h"

namespace {
constexpr uint16_t kSilencePass = 4;  // the replay's passes run on these interrupts after a tick
constexpr uint16_t kVoiceUpdatePass = 5;
}  // namespace

// Both hooks hold this, so the watch must stay where it is for as long as the configuration or a
// machine made from it can call them.
void ReplayWatch::attach(MachineConfig& config, int irq) {
  config.rowSink = [this](TimePs at, unsigned order, unsigned pattern, unsigned row) {
    rows.push_back({at, order, pattern, row});
  };
  struct Before {
    std::vector<int> levels;
    size_t rows = 0;
  };
  // Shared, because the entry and return calls need the same snapshot even when the std::function
  // is copied.
  auto before = std::make_shared<Before>();
  config.irqObserver = [this, irq, before](int line, bool returned) {
    if (line != irq) return;
    Machine& m = currentMachine();
    if (!returned) {
      if (interrupts.empty() && captureOutput) {
        m.gf1().catchUp(m.now());
        m.gf1().captureOutput(&output);
      }
      interrupts.push_back(m.now());
      before->levels.clear();
      before->rows = rows.size();
      // On entry subTick still has the previous call's value: 4 here means this call runs pass 5,
      // and the levels must be read before it stops the voices.
      if (player::subTick + 1 == kVoiceUpdatePass) {
        m.gf1().catchUp(m.now());
        for (int c = 0; c < player::channelCount; ++c)
          if (player::channels[c].trigger == player::kTriggerStart) before->levels.push_back(m.gf1().voiceLevel(c));
      }
      return;
    }
    // Rows reported since entry get their speed only now, after their own commands have run.
    for (size_t r = before->rows; r < rows.size(); ++r) {
      rows[r].speed = player::speed;
      rows[r].tickIncrement = player::tickIncrement;
    }
    TimePs at = interrupts.back();
    if (player::subTick == 0) {
      ticks.push_back(at);
    } else if (player::subTick == kSilencePass) {
      silencePasses.push_back(at);
    } else if (player::subTick == kVoiceUpdatePass && !silencePasses.empty() &&
               (ticks.empty() || silencePasses.back() > ticks.back())) {
      // Reached only if the last silence pass is later than the last tick, so a gap never spans
      // two ticks.
      passGaps.push_back(at - silencePasses.back());
      restartLevels.insert(restartLevels.end(), before->levels.begin(), before->levels.end());
      if (captureOutput && !before->levels.empty()) restartFrames.push_back(output.size() / 2);
    }
  };
}

TimePs ReplayWatch::smallestPassGap() const {
  return passGaps.empty() ? kNever : *std::min_element(passGaps.begin(), passGaps.end());
}
int ReplayWatch::loudestRestart() const {
  return restartLevels.empty() ? 0 : *std::max_element(restartLevels.begin(), restartLevels.end());
}
