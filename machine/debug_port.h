// The machine's debug port: an I/O port that nothing on a PC answers, to which a program may write
// short records for whoever watches the machine, as emulators' debug consoles take bytes written
// to an unused port. An access to it costs no virtual time and lets no event happen, so a watched
// run is the same run, to the byte, as an unwatched one; on a real PC the writes go nowhere.
//
// Records: a tag byte, then the record's bytes.
// - 'R' order pattern row: the replay read a row (order index, pattern number, row, one byte each).
// Bytes that do not continue a record and are not a tag are ignored.
#pragma once
#include <cstdint>
#include <functional>

#include "machine/time.h"

namespace debugport {
constexpr uint16_t kPort = 0x00E9;
constexpr uint8_t kRowRecord = 'R';

// What the machine hands on: a row record, stamped with the time its tag byte was written.
using RowSink = std::function<void(TimePs at, unsigned order, unsigned pattern, unsigned row)>;

class Decoder {
 public:
  void write(uint8_t value, TimePs now, const RowSink& rows);

 private:
  uint8_t bytes_[3] = {};
  int have_ = -1;  // -1: waiting for a tag; else the bytes of the record so far
  TimePs tagAt_ = 0;
};
}  // namespace debugport
