/*
 * Lays out the program file: a readable text, zeros up to kModuleOffsetBytes, then the module's
 * bytes unchanged.
 */
#include "content/tune/tune_program_file.h"

#include <algorithm>
#include <string>

namespace tune {

// The closing 1Ah is the DOS end-of-file character, at which TYPE stops printing.
std::string programFileHeadText() {
  return "Quovel #1 - the program file of the issue.\r\n"
         "The magazine's screens, pictures and texts are built into the program; this file carries\r\n"
         "the issue's music, which the program reads at start-up.\r\n"
         "The music, an S3M module, follows at byte " + std::to_string(kModuleOffsetBytes) + ".\r\n"
         "\x1A";
}

std::vector<uint8_t> programFileBytes(const std::vector<uint8_t>& module) {
  // Filled to the offset first, so the module appended below starts exactly there; the text must
  // not be longer than that.
  std::vector<uint8_t> file(kModuleOffsetBytes, 0);
  const std::string head = programFileHeadText();
  std::copy(head.begin(), head.end(), file.begin());
  file.insert(file.end(), module.begin(), module.end());
  return file;
}

}  // namespace tune
