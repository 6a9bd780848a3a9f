/*
 * Collects a tag byte and the three after it, then hands them on with the tag's time.
 */
#include "machine/debug_port.h"

namespace debugport {
void Decoder::write(uint8_t value, TimePs now, const RowSink& rows) {
  if (have_ < 0) {
    if (value == kRowRecord) {
      have_ = 0;
      tagAt_ = now;
    }
    return;
  }
  bytes_[have_++] = value;
  if (have_ < 3) return;
  have_ = -1;
  if (rows) rows(tagAt_, bytes_[0], bytes_[1], bytes_[2]);
}
}  // namespace debugport
