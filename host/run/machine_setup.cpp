#include "host/run/machine_setup.h"

#include <array>
#include <mutex>
#include <set>

#include "host/run/runner.h"
#include "machine/rom_font.h"
#include "magazine/load_image.h"

namespace {
using RomFont = std::array<uint8_t, 4096>;

// The video BIOS's font made from a page font, or null when the font has no ink (the machine's
// placeholder then). The VGA reads the glyphs through the pointer for as long as the machine
// lives, so every font made is kept, once however often it is asked for: a process makes a few
// (one an issue, one more for each change of the font under --watch).
const uint8_t* romFontFor(const unsigned char* pageFont) {
  RomFont font{};
  if (!romFontFromPageFont(pageFont, font)) return nullptr;
  static std::mutex guard;
  static std::set<RomFont> kept;
  std::lock_guard<std::mutex> lock(guard);
  return kept.insert(font).first->data();
}
}  // namespace

MachineConfig machineConfigFor(std::span<const uint8_t> image, const std::vector<uint8_t>* programFile,
                               const MachineSettings& settings) {
  MachineConfig c = settings.config;
  const MachineConfig& m = settings.config;
  c.environment = buildEnvironment(m.cardPresent && settings.cardInEnvironment, m.cardPort, settings.hostEnvironment, settings.env);
  c.romFont8x16 = image.size() >= image::kPageFont + image::kPageFontBytes ? romFontFor(image.data() + image::kPageFont) : nullptr;
  if (programFile) c.virtualFiles[image::kProgramFileNameText] = *programFile;
  // Another module in place of the issue's own: the program file's head, then that module. A
  // program file too short to have a whole head gives none: the head is zeros.
  // Test: MachineSetup.TheModuleLandsAtItsOffsetWhateverTheProgramFile
  if (settings.module) {
    std::vector<uint8_t> file;
    if (programFile && programFile->size() >= image::kModuleOffsetBytes)
      file.assign(programFile->begin(), programFile->begin() + image::kModuleOffsetBytes);
    file.resize(image::kModuleOffsetBytes, 0);
    file.insert(file.end(), settings.module->begin(), settings.module->end());
    c.virtualFiles[image::kProgramFileNameText] = std::move(file);
  }
  return c;
}
