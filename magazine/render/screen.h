// The screen model of mode 12h with 120-byte rows, the header picture and the background picture
// in the strip order of PageBuffer.
//
// Video memory is four planes of 64 KB behind one window at A0000h; a row of the model is 120 bytes
// (960 pixels), of which the display shows the first 80. Rows 0-129 hold the header picture, rows
// 130-143 are the gap (the page-position indicator on rows 136-137), rows 144-479 the page area.
// Every drawing write is made in write mode 2 under a Bit Mask, after a read of the same byte that
// loads the latches, so the pixels the mask leaves out keep their colours.
#pragma once
#include <cstdint>

#include "magazine/view_state.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/ports.h"

constexpr uint32_t kPageBufferBytes = 217'600;  // 340 rows of 640 bytes

// Geometry of video memory.
constexpr uint32_t kVideoRowBytes = 120;          // Offset 3Ch: 960 pixels a row
constexpr uint32_t kShownRowBytes = 80;           // 640 pixels shown of each row
constexpr uint32_t kHeaderRows = 130;
constexpr uint32_t kPageAreaRow = 144;
constexpr uint32_t kPageAreaStart = kPageAreaRow * kVideoRowBytes;  // 17,280: video row 144
constexpr uint32_t kPresentedRows = 336;          // buffer rows 0-335 reach video rows 144-479

// Geometry of PageBuffer and the pictures.
constexpr uint32_t kBufferRowBytes = 640;         // one byte per pixel, strip order
constexpr uint32_t kBufferRows = 340;
constexpr uint32_t kBackgroundRowBytes = 320;     // one byte per pixel; strip order after start-up
constexpr uint32_t kBackgroundRows = 340;
constexpr uint32_t kHeaderRowBytes = 320;         // two pixels a byte, high nibble left

// Graphics Controller registers, each written as one 16-bit OUT with the index low.
constexpr uint8_t kWriteMode1 = 0x01;             // latches to memory: copies of all four planes
constexpr uint8_t kWriteMode2 = 0x02;             // colour in bits 3-0 to the masked pixels

inline void setBitMask(uint8_t mask) { cpu::out16(vga::kGraphicsIndex, static_cast<uint16_t>(vga::gc::kBitMask | mask << 8)); }
inline void setWriteMode(uint8_t mode) { cpu::out16(vga::kGraphicsIndex, static_cast<uint16_t>(vga::gc::kMode | mode << 8)); }

// Video memory through the selector kept in viewState.videoMemory (base A0000h).
inline uint8_t readVideo(uint32_t offset) { return extender::read8(viewState.videoMemory, offset); }
inline void writeVideo(uint32_t offset, uint8_t value) { extender::write8(viewState.videoMemory, offset, value); }
inline uint16_t readVideo16(uint32_t offset) { return extender::read16(viewState.videoMemory, offset); }
inline void writeVideo16(uint32_t offset, uint16_t value) { extender::write16(viewState.videoMemory, offset, value); }
// Write mode 2: one colour into the pixels under the Bit Mask, the latches loaded from the same
// byte first.
inline void paintVideo(uint32_t offset, uint8_t colour) {
  readVideo(offset);
  writeVideo(offset, colour);
}
// paintVideo for every byte of `rows` rows of `width` bytes, rows `pitch` apart in video memory and
// `colourPitch` apart in colours, in one call of the extender's block service.
inline void paintVideoRows(uint32_t offset, const uint8_t* colours, uint32_t width, uint32_t rows, uint32_t pitch,
                           uint32_t colourPitch) {
  extender::paintRows(viewState.videoMemory, offset, colours, width, rows, pitch, colourPitch);
}

// The same with 16-bit accesses: each word of the rows read (the latches left holding the higher
// byte's planes), then written with its two colours, lower byte first; width is even.
inline void paintVideoRows16(uint32_t offset, const uint8_t* colours, uint32_t width, uint32_t rows, uint32_t pitch,
                             uint32_t colourPitch) {
  extender::paintRows16(viewState.videoMemory, offset, colours, width, rows, pitch, colourPitch);
}

// The pieces of the load image in the running program.
uint8_t* pageBufferBytes();        // PageBuffer, all 217,600 bytes
uint8_t* backgroundPicture();      // BackgroundPicture, 108,800 bytes

void prepareBackground();
void drawHeaderPicture();
