// The two start-up steps that prepare the pictures: the background picture put into the strip
// order of PageBuffer (and kept so), and the header picture written once into video memory.
#include "magazine/render/screen.h"

#include <cstring>
#include <array>

#include "magazine/load_image.h"

uint8_t* pageBufferBytes() { return extender::flat(viewState.pageBuffer, kPageBufferBytes); }

uint8_t* backgroundPicture() {
  return extender::flat(extender::programBase() + image::kBackgroundPicture, image::kBackgroundPictureBytes);
}

/* Strip order: the 16 pixels of a strip are stored so that byte 16 s + 2 k holds pixel 16 s + k and
   byte 16 s + 2 k + 1 holds pixel 16 s + 8 + k, the same bit of the strip's two video bytes; one
   16-bit read then fetches both. The buffer holds the picture twice side by side; the picture
   itself is left in strip order, ready for the row copies of page composition. */
void prepareBackground() {
  uint8_t* picture = backgroundPicture();
  uint8_t* buffer = pageBufferBytes();
  for (uint32_t r = 0; r < kBackgroundRows; ++r) {
    const uint8_t* from = picture + kBackgroundRowBytes * r;
    uint8_t* to = buffer + kBufferRowBytes * r;
    for (uint32_t s = 0; s < 20; ++s) {
      for (uint32_t k = 0; k < 8; ++k) {
        uint8_t a = from[16 * s + k];
        uint8_t b = from[16 * s + 8 + k];
        to[16 * s + 2 * k] = a;
        to[16 * s + 2 * k + 1] = b;
        to[kBackgroundRowBytes + 16 * s + 2 * k] = a;
        to[kBackgroundRowBytes + 16 * s + 2 * k + 1] = b;
      }
    }
  }
  for (uint32_t r = 0; r < kBackgroundRows; ++r)
    std::memcpy(picture + kBackgroundRowBytes * r, buffer + kBufferRowBytes * r, kBackgroundRowBytes);
}

// Eight passes, one per pixel position of a video byte; the screen is black meanwhile. Each pass's
// colours are gathered first and go to video memory in one call of the extender's block service.
void drawHeaderPicture() {
  const uint8_t* header =
      extender::flat(extender::programBase() + image::kHeaderPicture, image::kHeaderPictureBytes);
  std::array<uint8_t, kHeaderRows * kShownRowBytes> colours;
  for (uint32_t p = 0; p < 8; ++p) {
    setBitMask(static_cast<uint8_t>(0x80 >> p));
    for (uint32_t y = 0; y < kHeaderRows; ++y) {
      for (uint32_t b = 0; b < kShownRowBytes; ++b) {
        uint8_t pair = header[kHeaderRowBytes * y + 4 * b + p / 2];
        colours[kShownRowBytes * y + b] = (p % 2 == 0) ? static_cast<uint8_t>(pair >> 4) : static_cast<uint8_t>(pair & 0x0F);
      }
    }
    paintVideoRows(0, colours.data(), kShownRowBytes, kHeaderRows, kVideoRowBytes, kShownRowBytes);
  }
}
