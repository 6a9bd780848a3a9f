/*
 * Plays a module through libopenmpt, throws the sound away and notes each change of order or row
 * with its time. compactedOrders first translates the file's order positions into the player's
 * numbering, so both row lists can be compared directly. In a build without the library, stubs
 * report that there is no reference and give no rows.
 */
#include "tests/support/reference_replay.h"

#ifdef QUOVEL_HAVE_LIBOPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

namespace {
// The S3M order list's positions as the player's OrderList counts them: markers take no entry.
std::vector<int> compactedOrders(const std::vector<uint8_t>& module) {
  if (module.size() < 0x60) return {};
  int ordNum = module[0x20] | (module[0x21] << 8);
  // Markers, and every slot from the FFh end marker on, keep -1. Orders 5, FEh, 7, FFh give 0, -1,
  // 1, -1.
  std::vector<int> index(ordNum, -1);
  int stored = 0;
  for (int i = 0; i < ordNum && 0x60u + i < module.size(); ++i) {
    uint8_t e = module[0x60 + i];
    if (e == 0xFF) break;
    if (e < 100) index[i] = stored++;
  }
  return index;
}
}  // namespace

#ifdef QUOVEL_HAVE_LIBOPENMPT
bool haveReferenceReplay() { return true; }

std::vector<ReferenceRow> referenceRows(const std::vector<uint8_t>& module, double seconds) {
  std::vector<ReferenceRow> out;
  int error = 0;
  openmpt_module* mod =
      openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
  // A module the library refuses gives an empty list, the same result as having no library.
  if (!mod) return out;
  // -1 repeats without end, so a song shorter than the requested time goes on from its loop.
  openmpt_module_set_repeat_count(mod, -1);
  const std::vector<int> orders = compactedOrders(module);
  constexpr int32_t kRateHz = 48'000;
  constexpr size_t kStepFrames = 48;  // rows are looked for every millisecond
  std::vector<int16_t> buffer(2 * kStepFrames);
  int lastOrder = -1, lastRow = -1;
  size_t frames = 0;
  while (frames < static_cast<size_t>(seconds * kRateHz)) {
    int order = openmpt_module_get_current_order(mod), row = openmpt_module_get_current_row(mod);
    // The position is asked before each step is rendered, so times are exact to one step of 48
    // frames.
    if (order != lastOrder || row != lastRow) {
      // A position without a number becomes -1, which is the largest unsigned value in the row and
      // so matches no real order.
      int compact = order >= 0 && order < static_cast<int>(orders.size()) ? orders[order] : -1;
      out.push_back({static_cast<unsigned>(compact), static_cast<unsigned>(openmpt_module_get_current_pattern(mod)),
                     static_cast<unsigned>(row), static_cast<double>(frames) / kRateHz});
      lastOrder = order;
      lastRow = row;
    }
    size_t n = openmpt_module_read_interleaved_stereo(mod, kRateHz, kStepFrames, buffer.data());
    if (n == 0) break;
    frames += n;
  }
  openmpt_module_destroy(mod);
  for (ReferenceRow& r : out) r.seconds -= out.front().seconds;
  return out;
}
#else
bool haveReferenceReplay() { return false; }
std::vector<ReferenceRow> referenceRows(const std::vector<uint8_t>&, double) { return {}; }
#endif
