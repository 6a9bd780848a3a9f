// The program file "quovel#1.exe": the magazine opens it by name and reads its music from byte
// 106,000 on. The head before it is a text saying what the file is, padded with zeros.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "magazine/load_image.h"

namespace tune {

constexpr const char* kProgramFileName = image::kProgramFileNameText;
constexpr uint32_t kModuleOffsetBytes = image::kModuleOffsetBytes;

// The head's text, and the whole file: the head, then the module.
std::string programFileHeadText();
std::vector<uint8_t> programFileBytes(const std::vector<uint8_t>& module);

}  // namespace tune
