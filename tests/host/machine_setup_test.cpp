// The machine's configuration for one run (host/run/machine_setup.h): the program file DOS finds,
// with --module's module at its offset whatever program file there is; the video BIOS's font of
// each issue kept apart from another's; ULTRASND as the card's settings say.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "host/run/machine_setup.h"
#include "machine/rom_font.h"
#include "magazine/load_image.h"

namespace {
const std::vector<uint8_t> kModule = {'S', 'C', 'R', 'M'};

std::vector<uint8_t> counting(size_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(i % 251 + 1);
  return out;
}

// A load image whose page font has ink in one pixel: glyph `glyph`'s top row, column `column`.
std::vector<uint8_t> imageWithInk(int glyph, int column) {
  std::vector<uint8_t> image(image::kImageBytes, 0);
  std::fill_n(image.begin() + image::kPageFont, image::kPageFontBytes, 4);  // paper
  image[image::kPageFont + static_cast<size_t>(glyph) * 144 + static_cast<size_t>(column)] = 15;
  return image;
}
}  // namespace

TEST(MachineSetup, TheModuleLandsAtItsOffsetWhateverTheProgramFile) {
  const std::vector<uint8_t> shortFile = counting(1000);
  const std::vector<uint8_t> wholeFile = counting(image::kModuleOffsetBytes + 500);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* programFile;
    bool withModule;
    std::optional<std::vector<uint8_t>> file;  // what DOS finds as the program file; none: DOS looks in its folder
  };
  std::vector<uint8_t> zerosThenModule(image::kModuleOffsetBytes, 0);
  zerosThenModule.insert(zerosThenModule.end(), kModule.begin(), kModule.end());
  std::vector<uint8_t> headThenModule(wholeFile.begin(), wholeFile.begin() + image::kModuleOffsetBytes);
  headThenModule.insert(headThenModule.end(), kModule.begin(), kModule.end());
  const Case cases[] = {
      {"a program file shorter than its head", &shortFile, true, zerosThenModule},
      {"no program file", nullptr, true, zerosThenModule},
      {"a whole program file: its head, its own module replaced", &wholeFile, true, headThenModule},
      {"no module: the program file as it is", &wholeFile, false, wholeFile},
      {"neither", nullptr, false, std::nullopt},
  };
  const std::vector<uint8_t> image = imageWithInk('A', 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MachineSettings settings;
    if (c.withModule) settings.module = kModule;
    MachineConfig config = machineConfigFor(image, c.programFile, settings);
    auto found = config.virtualFiles.find(image::kProgramFileNameText);
    ASSERT_EQ(found != config.virtualFiles.end(), c.file.has_value());
    if (c.file) {
      EXPECT_TRUE(found->second == *c.file) << "a program file of " << found->second.size() << " bytes";
    }
  }
}

// The VGA reads the font through the configuration's pointer for as long as its machine lives:
// a configuration made for a second issue (the next run under --watch) leaves the first one's.
TEST(MachineSetup, EachIssueKeepsItsOwnFontInTheVideoBios) {
  const std::vector<uint8_t> first = imageWithInk('A', 0), second = imageWithInk('B', 7);
  std::array<uint8_t, 4096> firstFont{}, secondFont{};
  ASSERT_TRUE(romFontFromPageFont(first.data() + image::kPageFont, firstFont));
  ASSERT_TRUE(romFontFromPageFont(second.data() + image::kPageFont, secondFont));
  ASSERT_NE(firstFont, secondFont);
  MachineConfig a = machineConfigFor(first, nullptr, MachineSettings{});
  MachineConfig b = machineConfigFor(second, nullptr, MachineSettings{});
  ASSERT_TRUE(a.romFont8x16 && b.romFont8x16);
  EXPECT_TRUE(std::equal(firstFont.begin(), firstFont.end(), a.romFont8x16));
  EXPECT_TRUE(std::equal(secondFont.begin(), secondFont.end(), b.romFont8x16));
  // A page font without ink, or an image too short to hold one: the machine's placeholder.
  std::vector<uint8_t> blank(image::kImageBytes, 0);
  EXPECT_EQ(machineConfigFor(blank, nullptr, MachineSettings{}).romFont8x16, nullptr);
  std::vector<uint8_t> cut(first.begin(), first.begin() + image::kPageFont + 100);
  EXPECT_EQ(machineConfigFor(cut, nullptr, MachineSettings{}).romFont8x16, nullptr);
}

TEST(MachineSetup, UltrasndFollowsTheCardAndGivesWayToEnv) {
  struct Case {
    const char* what;
    void (*set)(MachineSettings&);
    const char* ultrasnd;  // nullptr: not in the environment
  };
  const Case cases[] = {
      {"the card at its default port", [](MachineSettings&) {}, "220,1,1,11,7"},
      {"--card-port 240", [](MachineSettings& s) { s.config.cardPort = 0x240; }, "240,1,1,11,7"},
      {"--no-card", [](MachineSettings& s) { s.config.cardPresent = false; }, nullptr},
      {"a card nobody names", [](MachineSettings& s) { s.cardInEnvironment = false; }, nullptr},
      {"--env", [](MachineSettings& s) { s.env = {{"ultrasnd", "260,1,1,5,7"}}; }, "260,1,1,5,7"},
  };
  const std::vector<uint8_t> image = imageWithInk('A', 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MachineSettings settings;
    settings.hostEnvironment = false;
    c.set(settings);
    MachineConfig config = machineConfigFor(image, nullptr, settings);
    auto u = std::find_if(config.environment.begin(), config.environment.end(), [](const auto& v) { return v.first == "ULTRASND"; });
    if (!c.ultrasnd) {
      EXPECT_TRUE(u == config.environment.end()) << "ULTRASND=" << u->second;
      continue;
    }
    ASSERT_TRUE(u != config.environment.end());
    EXPECT_EQ(u->second, c.ultrasnd);
  }
}
