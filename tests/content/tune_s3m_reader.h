// A small reader of S3M modules for the tune's tests, written from the format, not from the
// writer: it reads back what a loader would read (header fields, order list, parapointers,
// instrument records, sample data, packed patterns) and reports where a module breaks the format.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace s3m_read {

struct Event {
  uint8_t note = 0xFF, instrument = 0, volume = 0xFF, command = 0, info = 0;
};

struct Instrument {
  uint8_t type = 0;
  uint32_t memSeg = 0;  // 24 bits: the high byte at 0Dh, the low word at 0Eh
  uint32_t length = 0, loopBegin = 0, loopEnd = 0, c2Speed = 0;
  uint8_t volume = 0, pack = 0, flags = 0;
  std::string name, signature;
  std::vector<uint8_t> data;  // `length` bytes from memSeg x 16
};

struct Pattern {
  uint16_t packedLength = 0;
  // 64 rows x 32 channels.
  std::array<std::array<Event, 32>, 64> rows{};
  int packedBytesRead = 0;  // bytes of events and row ends, not counting the length word
};

struct Module {
  std::string title, signature;
  uint16_t ordNum = 0, insNum = 0, patNum = 0, sampleFormat = 0;
  uint8_t initialSpeed = 0, initialTempo = 0, globalVolume = 0;
  std::array<uint8_t, 32> channelSettings{};
  std::vector<uint8_t> orders;  // all OrdNum entries
  std::vector<uint16_t> instrumentPointers, patternPointers;
  std::vector<Instrument> instruments;
  std::vector<Pattern> patterns;
  size_t headerEnd = 0;  // the first byte after the pattern parapointers
};

inline uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
inline uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }
inline std::string text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && b[at + i]; ++i) s += static_cast<char>(b[at + i]);
  return s;
}

// Reads a module from its first byte. False with *error when a part lies outside the bytes or a
// pattern's rows run past its packed length.
inline bool read(const std::vector<uint8_t>& b, Module& m, std::string* error) {
  auto fail = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  if (b.size() < 0x60) return fail("shorter than the header");
  m.title = text(b, 0, 28);
  m.ordNum = static_cast<uint16_t>(u16(b, 0x20));
  m.insNum = static_cast<uint16_t>(u16(b, 0x22));
  m.patNum = static_cast<uint16_t>(u16(b, 0x24));
  m.sampleFormat = static_cast<uint16_t>(u16(b, 0x2A));
  m.signature = std::string(b.begin() + 0x2C, b.begin() + 0x30);
  m.globalVolume = b[0x30];
  m.initialSpeed = b[0x31];
  m.initialTempo = b[0x32];
  for (int c = 0; c < 32; ++c) m.channelSettings[static_cast<size_t>(c)] = b[0x40 + static_cast<size_t>(c)];
  m.headerEnd = 0x60u + m.ordNum + 2u * m.insNum + 2u * m.patNum;
  if (m.headerEnd > b.size()) return fail("the order list and parapointers run past the end");
  m.orders.assign(b.begin() + 0x60, b.begin() + 0x60 + m.ordNum);
  for (size_t i = 0; i < m.insNum; ++i) m.instrumentPointers.push_back(static_cast<uint16_t>(u16(b, 0x60 + m.ordNum + 2 * i)));
  for (size_t i = 0; i < m.patNum; ++i) m.patternPointers.push_back(static_cast<uint16_t>(u16(b, 0x60 + m.ordNum + 2u * m.insNum + 2 * i)));
  for (uint16_t p : m.instrumentPointers) {
    const size_t at = 16u * p;
    if (p == 0 || at + 0x50 > b.size()) return fail("an instrument parapointer leads outside the module");
    Instrument in;
    in.type = b[at];
    in.memSeg = (static_cast<uint32_t>(b[at + 0x0D]) << 16) | u16(b, at + 0x0E);
    in.length = u32(b, at + 0x10);
    in.loopBegin = u32(b, at + 0x14);
    in.loopEnd = u32(b, at + 0x18);
    in.volume = b[at + 0x1C];
    in.pack = b[at + 0x1E];
    in.flags = b[at + 0x1F];
    in.c2Speed = u32(b, at + 0x20);
    in.name = text(b, at + 0x30, 28);
    in.signature = std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 0x4C), b.begin() + static_cast<std::ptrdiff_t>(at + 0x50));
    const size_t data = 16u * in.memSeg;
    if (data + in.length > b.size()) return fail("sample data of \"" + in.name + "\" runs past the end");
    in.data.assign(b.begin() + static_cast<std::ptrdiff_t>(data), b.begin() + static_cast<std::ptrdiff_t>(data + in.length));
    m.instruments.push_back(std::move(in));
  }
  for (uint16_t p : m.patternPointers) {
    const size_t at = 16u * p;
    if (p == 0 || at + 2 > b.size()) return fail("a pattern parapointer leads outside the module");
    Pattern pat;
    pat.packedLength = static_cast<uint16_t>(u16(b, at));
    size_t i = at + 2;
    const size_t end = at + pat.packedLength;  // the length counts its own two bytes
    if (end > b.size()) return fail("a pattern's packed length runs past the end");
    for (int r = 0; r < 64; ++r) {
      for (;;) {
        if (i >= end) return fail("a pattern's rows run past its packed length");
        const uint8_t what = b[i++];
        if (what == 0) break;
        Event& e = pat.rows[static_cast<size_t>(r)][what & 0x1F];
        const size_t need = ((what & 0x20) ? 2 : 0) + ((what & 0x40) ? 1 : 0) + ((what & 0x80) ? 2 : 0);
        if (i + need > end) return fail("an event runs past the pattern's packed length");
        if (what & 0x20) {
          e.note = b[i++];
          e.instrument = b[i++];
        }
        if (what & 0x40) e.volume = b[i++];
        if (what & 0x80) {
          e.command = b[i++];
          e.info = b[i++];
        }
      }
    }
    pat.packedBytesRead = static_cast<int>(i - at - 2);
    m.patterns.push_back(pat);
  }
  return true;
}

}  // namespace s3m_read
