// The text store: every text of data/texts/ and the counted charts, checked and placed at the
// offsets of text_places.h. A text whose source is missing gets stand-in pages (and a warning),
// so that the magazine always builds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/diagnostics.h"

// dataDir is the data/ folder. Writes exactly image::kTextStoreBytes bytes to `store`.
bool buildTextStore(const std::string& dataDir, std::vector<uint8_t>& store, Diagnostics& d);
