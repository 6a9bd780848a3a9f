#include "tests/support/fuzz_bodies.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/startup.h"
#include "control/view_state.h"
#include "data/load_image.h"
#include "platform/cpu.h"
#include "platform/extender.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "player/player.h"

namespace {
constexpr uint32_t kModuleOffset = 106'000;

// A fault the fuzzer must see as a crash.
[[noreturn]] void fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

struct Run {
  HeadlessBackend backend{HeadlessOptions{}};
  Machine machine;
  MachineBinding bind{machine};
  explicit Run(MachineConfig c) : machine(c, backend) {
    machine.loadProgram(kLoadImage, kLoadImageSize);
    reloadProgramData();
    pspSegment = static_cast<uint16_t>(machine.pspSegment());
  }
};
}  // namespace

void fuzzModuleLoader(const uint8_t* data, size_t size) {
  MachineConfig c;
  c.dosDirectory = "/nonexistent";
  c.environment = {{"ULTRASND", "220,1,1,11,7"}};
  std::vector<uint8_t> file(kModuleOffset, 0);
  file.insert(file.end(), data, data + size);
  c.virtualFiles[image::kProgramFileNameText] = std::move(file);
  Run run(c);
  Machine& m = run.machine;
  uint16_t freeBefore = m.dos().largestFree();
  extender::RealRegs r;
  r.ax = 0x4A00;  // the program's block shrunk as start-up shrinks it
  r.es = m.pspSegment();
  r.bx = 0x77A1;
  extender::realModeInterrupt(0x21, r);
  freeBefore = m.dos().largestFree();
  cpu::sti();
  extender::callRealMode(parseUltrasnd);
  extender::callRealMode(resetCard);
  extender::callRealMode(rewindSong);
  extender::callRealMode(probeCardMemory);
  extender::callRealMode(loadModule);
  extender::callRealMode(startMusic);
  // Half a second of replay on the card's interrupt.
  while (m.now() < kPsPerSecond / 2) m.idle();
  extender::callRealMode(stopMusic);
  extender::callRealMode(freeModule);
  if (!m.dos().chainValid()) fail("the DOS memory chain is broken");
  // DOS joins free neighbours only when it next allocates: ask it for everything that was free.
  extender::RealRegs a;
  a.ax = 0x4800;
  a.bx = freeBefore;
  extender::realModeInterrupt(0x21, a);
  if (a.carry()) fail("the player left DOS memory allocated");
  extender::RealRegs f;
  f.ax = 0x4900;
  f.es = a.ax;
  extender::realModeInterrupt(0x21, f);
  if (m.dos().openHandles() != 0) fail("the player left a file open");
}

void fuzzUltrasnd(const uint8_t* data, size_t size) {
  MachineConfig c;
  c.dosDirectory = "/nonexistent";
  // The bytes as environment strings: NUL separates them; the first is ULTRASND's value.
  std::vector<std::pair<std::string, std::string>> env;
  std::string cur;
  bool first = true;
  for (size_t i = 0; i < size && i < 3000; ++i) {
    if (data[i] == 0) {
      if (first) env.push_back({"ULTRASND", cur});
      else if (!cur.empty()) env.push_back({cur.substr(0, cur.find('=')), cur.find('=') == std::string::npos ? "" : cur.substr(cur.find('=') + 1)});
      first = false;
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  if (first) env.push_back({"ULTRASND", cur});
  c.environment = env;
  Run run(c);
  extender::callRealMode(parseUltrasnd);
  static const uint16_t ports[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
  static const uint16_t irqs[] = {2, 3, 5, 7, 11, 12, 15};
  bool portOk = false, irqOk = false;
  for (uint16_t p : ports) portOk |= cardPort == p;
  for (uint16_t q : irqs) irqOk |= cardIrq == q;
  if (!portOk) fail("parseUltrasnd left a port outside the list");
  if (!irqOk) fail("parseUltrasnd left an IRQ outside the list");
  if (cardPresent > 1) fail("cardPresent is neither 0 nor 1");
}

std::string fuzzRegressionDir(const std::string& target) {
  return std::string(QUOVEL_SOURCE_DIR) + "/tests/fuzz/regressions/" + target;
}
