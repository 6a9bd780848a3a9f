// A stand-in for the video BIOS's 8x16 ROM font, used until the magazine's own font is given to
// the machine: every glyph is a frame with its code drawn as two hexadecimal digits, so that no
// character is ever blank and each can be told apart.
#pragma once
#include <cstdint>

const uint8_t* placeholderFont8x16();
