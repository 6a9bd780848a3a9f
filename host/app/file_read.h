// Reading a whole file from the host through the file layer (host/files): a regular file only,
// its size bounded before anything is read; a folder, a FIFO, a device that never ends
// (/dev/zero) or a huge sparse file gets a message, never a wait or a huge buffer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads path into data when it is a readable file of at most maxBytes; otherwise false with a
// message that names the path ("... is a folder, not a file", "... is larger than 16 MB").
bool readFileLimited(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& data, std::string& error);
// The same for a text.
bool readTextLimited(const std::string& path, uint64_t maxBytes, std::string& text, std::string& error);
