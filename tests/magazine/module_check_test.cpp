// The check of a module before the run says what the player's loader will do with it: the loader
// is run on the same modules and its outcome compared with the check's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/tune/module_check.h"
#include "magazine/player/loader.h"
#include "magazine/player/loader_limits.h"
#include "magazine/player/player.h"
#include "tests/support/player_fixture.h"
#include "tests/support/run_magazine.h"

using namespace playertest;

namespace {
// Looks for the fragment anywhere inside a message, so the cases need not repeat whole texts; an
// empty list gives false.
bool anyHas(const std::vector<std::string>& messages, const std::string& fragment) {
  for (const std::string& m : messages)
    if (m.find(fragment) != std::string::npos) return true;
  return false;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<uint8_t> readModule(const std::string& name) {
  std::ifstream in(sharedModulesPath() + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The size is in bytes whatever the flags say, so a 16-bit sample (flag 0x04) of 80,000 bytes
// holds 40,000 samples. The order list plays pattern 0 and ends at 0xFF.
S3mModule oneSample(uint8_t flags = 0, size_t bytes = 100) {
  S3mModule m;
  m.orders = {0, 0xFF};
  m.samples.assign(1, S3mSample{.data = std::vector<uint8_t>(bytes, 0x90), .flags = flags});
  m.patterns.resize(1);
  m.patterns[0] = {{.row = 0, .channel = 0, .note = note(4, 0), .instrument = 1}};
  return m;
}

// The patterns hold no notes, so only their number and the channel count set how much memory the
// module asks for. Every pattern is named once in the order list, so the count has to stay below
// the marker values at the top of the byte range.
S3mModule manyPatterns(int patterns, int channels) {
  S3mModule m;
  m.channelSettings = S3mModule::stereoChannels(channels);
  m.samples.assign(1, S3mSample{.data = std::vector<uint8_t>(100, 0x90)});
  m.patterns.resize(static_cast<size_t>(patterns));
  for (int p = 0; p < patterns; ++p) m.orders.push_back(static_cast<uint8_t>(p));
  m.orders.push_back(0xFF);
  return m;
}
}  // namespace

// The check works from a constant, while the loader gets what the machine really has free. If the
// two drift apart, the memory verdicts compared below no longer mean the same thing.
TEST(ModuleCheck, TheDefaultMachineLeavesThePlayerWhatTheCheckAssumes) {
  PlayerMachine m(playerConfig(programFileWith(oneSample().build())));
  EXPECT_EQ(m.largestFreeParagraphs(), player::loader_limits::kDefaultFreeParagraphs);
}

TEST(ModuleCheck, SaysWhatTheLoaderDoesWithEachModule) {
  // The cut takes the last 60 bytes of the file, and the expected warning places them in pattern
  // 0.
  std::vector<uint8_t> truncated = oneSample().build();
  truncated.resize(truncated.size() - 60);
  S3mModule tooMany = oneSample();
  // Only the count in the header grows; the module still carries a single sample.
  tooMany.insNum = 120;
  S3mModule farPattern = oneSample();
  farPattern.orders = {0, 150, 0xFF};
  S3mModule wideChannels = oneSample();
  // Index 20 is channel 21 in the messages, which count from one.
  wideChannels.channelSettings[20] = 0x01;
  S3mModule loud = oneSample();
  loud.patterns[0].push_back({.row = 1, .channel = 0, .volume = 90});
  const struct {
    const char* what;
    std::vector<uint8_t> module;
    std::vector<std::string> warnings, errors;  // fragments each must be found among
  } cases[] = {
      {"a plain module", oneSample().build(), {}, {}},
      {"empty", {}, {}, {"is empty"}},
      {"random bytes", std::vector<uint8_t>(300, 0x5A), {}, {"no \"SCRM\" at byte 44"}},
      {"a 16-bit sample", oneSample(0x04, 200).build(), {"instrument 1: a 16-bit sample"}, {}},
      {"a stereo sample", oneSample(0x02, 200).build(), {"instrument 1: a stereo sample"}, {}},
      {"a long sample", oneSample(0, 70000).build(), {"instrument 1: a sample of 70,000 bytes"}, {}},
      {"a long 16-bit sample", oneSample(0x04, 2 * 40000).build(), {"instrument 1: a sample of 40,000 samples"}, {}},
      {"cut short", truncated, {"pattern 0: runs past the end of the file"}, {}},
      {"120 instruments", tooMany.build(), {"has 120 instruments; the player loads the first 99"}, {}},
      {"pattern 150 in the order list", farPattern.build(), {"names pattern 150"}, {}},
      {"channel 21", wideChannels.build(), {"uses channel 21"}, {}},
      {"a volume of 90", loud.build(), {"pattern 0: volumes above 64"}, {}},
      {"20 patterns of 16 channels", manyPatterns(20, 16).build(), {}, {"Not enough memory!"}},
      {"6 patterns of 16 channels", manyPatterns(6, 16).build(), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for every case, so that no message of an earlier module can satisfy or spoil this one.
    Diagnostics d;
    const tune::ModuleFigures f = tune::checkModule(c.module, "m.s3m", d);
    for (const std::string& w : c.warnings) EXPECT_TRUE(anyHas(d.warnings, w)) << w << (d.warnings.empty() ? "" : "\n" + d.warnings[0]);
    for (const std::string& e : c.errors) EXPECT_TRUE(anyHas(d.errors, e)) << e;
    // An empty list in the table means no message at all is allowed, whereas a listed fragment
    // only has to turn up and others may stand beside it.
    if (c.warnings.empty()) {
      EXPECT_TRUE(d.warnings.empty()) << d.warnings.front();
    }
    if (c.errors.empty()) {
      EXPECT_TRUE(d.errors.empty()) << d.errors.front();
    }
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    for (const std::string& m : d.errors) EXPECT_EQ(m.rfind("m.s3m: ", 0), 0u) << "names the file: " << m;

    // The loader on the same module: it runs out of memory exactly where the check says so.
    if (!f.scrm) continue;
    // A new machine for each module, with the module placed in its program file, so the loader
    // starts without anything left by the case before.
    PlayerMachine m(playerConfig(programFileWith(c.module)));
    loadModule();
    // Compared as two truth values, so a check that warns of too little memory without cause fails
    // just like one that misses it.
    EXPECT_EQ(playerErrorCode() == player::kNoMemory, anyHas(d.errors, "Not enough memory!"));
    // These counts are compared even after a load that ran out of memory, as with 20 patterns of
    // 16 channels, so the loader must have set them before it gives up.
    EXPECT_EQ(player::channelCount, f.channels);
    EXPECT_EQ(player::orderCount, f.orders);
    freeModule();
  }
}

// The same comparison on modules not built by the fixture. Warnings are not looked at here, only
// the memory verdict and the channel count.
TEST(ModuleCheck, RealModulesAgainstTheLoader) {
  if (sharedModulesPath().empty()) GTEST_SKIP() << modulesSkipReason();
  for (const char* file : {"music-stage1.s3m", "sound-icefront.s3m", "music-loser.s3m", "gweled-autonom.s3m"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> module = readModule(file);
    Diagnostics d;
    const tune::ModuleFigures f = tune::checkModule(module, file, d);
    PlayerMachine m(playerConfig(programFileWith(module)));
    loadModule();
    const bool noMemory = playerErrorCode() == player::kNoMemory;
    // On a mismatch the output shows the bytes needed and available by the check's own reckoning,
    // which tells how close the module was to the limit.
    EXPECT_EQ(noMemory, anyHas(d.errors, "Not enough memory!")) << f.memoryNeededBytes << " of " << f.memoryAvailableBytes;
    EXPECT_EQ(player::channelCount, f.channels);
    freeModule();
  }
}
