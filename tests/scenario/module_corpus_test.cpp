// The real modules beside the project and damaged copies of them: each one is loaded and played
// for a minute of virtual time inside the running magazine, which must stay responsive and end
// cleanly, with DOS's memory whole again.
#include <gtest/gtest.h>

#include <filesystem>

#include "magazine/view_state.h"
#include "magazine/load_image.h"
#include "tests/support/files.h"
#include "tests/support/run_magazine.h"

namespace {

void put16(std::vector<uint8_t>& m, size_t at, uint16_t v) {
  if (at + 1 < m.size()) {
    m[at] = v & 0xFF;
    m[at + 1] = v >> 8;
  }
}
uint16_t get16(const std::vector<uint8_t>& m, size_t at) {
  return at + 1 < m.size() ? static_cast<uint16_t>(m[at] | (m[at + 1] << 8)) : 0;
}

struct Damage {
  std::string name;
  std::vector<uint8_t> module;
};

// Damaged copies of one module: truncations, extreme counts and pointers, an order list without
// its end marker, packed patterns that claim more than they hold.
std::vector<Damage> damagedCopies(const std::vector<uint8_t>& m) {
  std::vector<Damage> out;
  for (size_t cut : {size_t{0}, size_t{1}, size_t{0x30}, size_t{0x60}, size_t{0x100}, m.size() / 7, m.size() / 3,
                     m.size() / 2, m.size() - 1})
    out.push_back({"truncated at " + std::to_string(cut), std::vector<uint8_t>(m.begin(), m.begin() + std::min(cut, m.size()))});
  uint16_t ordNum = get16(m, 0x20), insNum = get16(m, 0x22);
  for (uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{255}, uint16_t{0xFFFF}}) {
    auto a = m;
    put16(a, 0x20, v);
    out.push_back({"OrdNum " + std::to_string(v), a});
    auto b = m;
    put16(b, 0x22, v);
    out.push_back({"InsNum " + std::to_string(v), b});
  }
  size_t insPtrs = 0x60 + ordNum, patPtrs = insPtrs + 2u * insNum;
  for (uint16_t v : {uint16_t{0}, uint16_t{0xFFFF}}) {
    auto a = m;
    for (size_t i = 0; i < insNum; ++i) put16(a, insPtrs + 2 * i, v);
    out.push_back({"instrument pointers " + std::to_string(v), a});
    auto b = m;
    for (size_t i = 0; i < 100; ++i) put16(b, patPtrs + 2 * i, v);
    out.push_back({"pattern pointers " + std::to_string(v), b});
  }
  {
    auto a = m;
    for (size_t i = 0; i < ordNum && 0x60 + i < a.size(); ++i)
      if (a[0x60 + i] >= 0xFE) a[0x60 + i] = static_cast<uint8_t>(i & 1 ? 0xFE : 0x00);
    out.push_back({"order list without FFh, with FEh", a});
  }
  {
    auto a = m;
    for (size_t i = 0; i < 100; ++i) {
      uint16_t p = get16(m, patPtrs + 2 * i);
      if (p) put16(a, static_cast<size_t>(p) * 16, 0xFFFF);
    }
    out.push_back({"packed lengths 65535", a});
  }
  {
    auto a = m;
    for (size_t i = 0; i < insNum; ++i) {
      size_t rec = static_cast<size_t>(get16(m, insPtrs + 2 * i)) * 16;
      put16(a, rec + 0x10, 0xFFFF);  // length
      put16(a, rec + 0x14, 0xFFF0);  // loop begin
      put16(a, rec + 0x18, 0x0000);  // loop end
      if (rec + 0x1F < a.size()) a[rec + 0x1F] = 0x07;  // looped, stereo, 16-bit
    }
    out.push_back({"instrument lengths and loops at the limits", a});
  }
  return out;
}

// Runs the magazine for a minute with the module, moves the menu, leaves with Esc.
void playInMagazine(const std::vector<uint8_t>& module, const std::string& what) {
  SCOPED_TRACE(what);
  MagazineRun run;
  run.config = makeRunConfig(true);
  std::vector<uint8_t> file(image::kModuleOffsetBytes, 0);
  file.insert(file.end(), module.begin(), module.end());
  run.config.virtualFiles[image::kProgramFileNameText] = file;
  run.options.frames = 6000;  // the music plays from frame ~200 to the Esc: a minute
  run.options.keys = keys(std::string(kKeysIntoMagazine) + " 2000:Down 3900:Esc");
  run.run();
  ASSERT_EQ(run.outcome.how, RunOutcome::How::Exited) << run.outcome.message;
  EXPECT_EQ(viewState.menuItem, 2) << "the main menu answered its key";
  EXPECT_TRUE(run.machine->dos().chainValid());
  EXPECT_EQ(run.machine->dos().openHandles(), 0u);
}
}  // namespace

// One test per module and kind of damage, so that they run side by side.
class ModuleCorpus : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(ModuleCorpus, PlaysInTheMagazine) {
  std::string dir = sharedModulesPath();
  if (dir.empty()) GTEST_SKIP() << modulesSkipReason();
  auto [name, variant] = GetParam();
  std::string path = dir + "/" + name;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << name << " is not there";
  std::vector<uint8_t> m = readBytes(path);
  if (variant < 0) return playInMagazine(m, name + " as it is");
  std::vector<Damage> copies = damagedCopies(m);
  ASSERT_LT(static_cast<size_t>(variant), copies.size());
  playInMagazine(copies[variant].module, name + ": " + copies[variant].name);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleCorpus,
    ::testing::Combine(::testing::Values("music-stage1.s3m", "sound-icefront.s3m", "music-loser.s3m", "gweled-autonom.s3m"),
                       ::testing::Range(-1, 24)),
    [](const auto& info) {
      std::string n = std::get<0>(info.param);
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      int v = std::get<1>(info.param);
      return n + (v < 0 ? std::string("_intact") : "_damage" + std::to_string(v));
    });
