#include "machine/machine.h"

#include <cstring>

#include "machine/bus_timing.h"
#include "machine/cpu.h"
#include "machine/extender.h"
#include "machine/placeholder_font.h"

namespace {
Machine* gCurrent = nullptr;

constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kProgramCodeSegment = 0x0900;  // where the program's real-mode code is said to lie
constexpr int kMaxInterruptDepth = 16;

bool isVgaPort(uint16_t port) { return port >= 0x3B0 && port <= 0x3DF; }

[[noreturn, gnu::noinline, gnu::cold]] void noMachineBound() { throw MachineFault("no machine is bound to this run"); }
// The machine every access of the program goes to, without a call of its own.
inline Machine& bound() {
  if (!gCurrent) [[unlikely]] noMachineBound();
  return *gCurrent;
}
}  // namespace

Machine& currentMachine() { return bound(); }
MachineBinding::MachineBinding(Machine& m) : previous_(gCurrent) { gCurrent = &m; }
MachineBinding::~MachineBinding() { gCurrent = previous_; }

Machine::Machine(const MachineConfig& config, Backend& backend)
    : config_(config),
      backend_(backend),
      pit_(events_, pic_),
      keyboard_(events_),
      memory_(config.extendedKb * 1024) {
  vga_ = std::make_unique<Vga>(events_, [this](FrameImage& f, TimePs at) { onFrame(f, at); });
  gf1_ = std::make_unique<Gf1>(events_, pic_);
  gf1_->setJumpers(config.cardPresent, config.cardPort);
  Dos::Hooks hooks;
  hooks.ctx = this;
  hooks.print = [](void* ctx, const std::string& text) {
    auto* m = static_cast<Machine*>(ctx);
    for (char c : text) m->vga().biosTeletype(static_cast<uint8_t>(c), m->now());
    m->consoleText() += text;
    if (m->config().consoleSink) m->config().consoleSink(text);
  };
  dos_ = std::make_unique<Dos>(memory_, config.dosDirectory, config.virtualFiles, hooks, config.conventionalKb);
  dos_->setFailAllocation(config.failDosAllocation);
  if (config.conventionalLimitBytes) dos_->setAllocationLimit(config.conventionalLimitBytes);
  vga_->setRomFont(config.romFont8x16 ? config.romFont8x16 : placeholderFont8x16());

  events_.setHandler(EventSlot::Pit, [this](TimePs t) { pit_.onEdge(t); });
  events_.setHandler(EventSlot::Keyboard, [this](TimePs t) { keyboard_.onRepeat(t); });
  events_.setHandler(EventSlot::Vga, [this](TimePs t) { vga_->onRetraceStart(t); });
  events_.setHandler(EventSlot::CardTimer, [this](TimePs t) { gf1_->onTimer(t); });

  installBiosVectors();
  pit_.reset(now_);
  vga_->setRenderPixels(backend_.wantsPixels(0));
  vga_->setMode(0x03, now_);  // the machine boots to the DOS prompt in text mode
}

Machine::~Machine() = default;

// --- the BIOS's own interrupt handlers, reached through the vector table --------------------------
namespace {
void biosTimerTick() {
  Machine& m = bound();
  uint32_t ticks = m.memory().word(0x46C) | (static_cast<uint32_t>(m.memory().word(0x46E)) << 16);
  ++ticks;
  m.memory().setWord(0x46C, ticks & 0xFFFF);
  m.memory().setWord(0x46E, ticks >> 16);
  m.out8(pic::kMasterCommand, pic::kNonSpecificEoi);
}
void biosKeyboard() {
  Machine& m = bound();
  m.in8(keyboard::kData);
  m.out8(pic::kMasterCommand, pic::kNonSpecificEoi);
}
void biosMasterIrq() { bound().out8(pic::kMasterCommand, pic::kNonSpecificEoi); }
void biosSlaveIrq() {
  Machine& m = bound();
  m.out8(pic::kSlaveCommand, pic::kNonSpecificEoi);
  m.out8(pic::kMasterCommand, pic::kNonSpecificEoi);
}
// IRQ 9 is the AT bus's IRQ 2 pin: the BIOS ends it at the slave and hands it to INT 0Ah.
void biosIrq9() {
  Machine& m = bound();
  m.out8(pic::kSlaveCommand, pic::kNonSpecificEoi);
  uint32_t fp = m.memory().word(0x0A * 4) | (static_cast<uint32_t>(m.memory().word(0x0A * 4 + 2)) << 16);
  if (Procedure p = m.procedureAt(fp)) p();
}
void biosIret() {}
}  // namespace

void Machine::installBiosVectors() {
  auto registerAt = [this](uint16_t offset, Procedure p) {
    uint32_t fp = (static_cast<uint32_t>(kBiosSegment) << 16) | offset;
    realProcs_[fp] = p;
    realPtrs_[p] = fp;
    return fp;
  };
  uint32_t iret = registerAt(0xFF53, biosIret);
  uint32_t timer = registerAt(0xFEA5, biosTimerTick);
  uint32_t kbd = registerAt(0xE987, biosKeyboard);
  uint32_t master = registerAt(0xFF23, biosMasterIrq);
  uint32_t slave = registerAt(0xE9E6, biosSlaveIrq);
  uint32_t irq9 = registerAt(0xE9F0, biosIrq9);
  for (int v = 0; v < 256; ++v) {
    uint32_t fp = iret;
    if (v == 0x08) fp = timer;
    else if (v == 0x09) fp = kbd;
    else if (v >= 0x0A && v <= 0x0F) fp = master;
    else if (v == 0x71) fp = irq9;
    else if (v >= 0x70 && v <= 0x77) fp = slave;
    memory_.setWord(v * 4, fp & 0xFFFF);
    memory_.setWord(v * 4 + 2, fp >> 16);
  }
}

uint32_t Machine::farPointerOf(Procedure p) {
  auto it = realPtrs_.find(p);
  if (it != realPtrs_.end()) return it->second;
  uint32_t fp = (static_cast<uint32_t>(kProgramCodeSegment) << 16) | nextRealOffset_;
  nextRealOffset_ = static_cast<uint16_t>(nextRealOffset_ + 0x10);
  realProcs_[fp] = p;
  realPtrs_[p] = fp;
  return fp;
}

Procedure Machine::procedureAt(uint32_t farPointer) const {
  auto it = realProcs_.find(farPointer);
  return it == realProcs_.end() ? nullptr : it->second;
}

// --- loading ----------------------------------------------------------------------------------------
void Machine::loadProgram(const unsigned char* image, uint32_t imageBytes) {
  std::vector<std::pair<std::string, std::string>> env = config_.environment;
  dos_->loadProgram(env, image, imageBytes, pspSegment_, programBase_);
  masterMaskAtStart_ = pic_.master().imr;
  slaveMaskAtStart_ = pic_.slave().imr;
}

void Machine::restoreMasksFoundAtStart() {
  pic_.write(pic::kMasterMask, masterMaskAtStart_);
  pic_.write(pic::kSlaveMask, slaveMaskAtStart_);
}

// --- time and interrupts ------------------------------------------------------------------------------
void Machine::setInterruptFlag(bool on) {
  interruptFlag_ = on;
  if (on) deliverInterrupts();
}

/* A CPU takes an interrupt between instructions when IF is set and the 8259s present a request of
   higher priority than any in service. Here: at the end of every machine access; the handler runs
   synchronously with IF clear, and IF is restored by its return (IRET). A handler that sets IF again
   may be interrupted by a request of higher priority: nesting. */
void Machine::deliverPendingInterrupts() {
  while (interruptFlag_) {
    const Pic::Chip& m = pic_.master();
    const Pic::Chip& sl = pic_.slave();
    if (!((m.irr & ~m.imr) | (sl.irr & ~sl.imr))) return;
    int irq = pic_.pending();
    if (irq < 0) return;
    if (interruptDepth_ >= kMaxInterruptDepth) throw MachineFault("interrupt handlers nested too deep");
    uint8_t vector = pic_.acknowledge(irq);
    ++interruptDepth_;
    interruptFlag_ = false;
    now_ += bus::kInterruptEntryPs;
    try {
      dispatchIrq(irq, vector);
    } catch (...) {
      --interruptDepth_;
      throw;
    }
    --interruptDepth_;
    interruptFlag_ = true;
  }
}

void Machine::dispatchIrq(int irq, uint8_t vector) {
  if (config_.irqObserver) {
    config_.irqObserver(irq, false);
    runHandler(irq, vector);
    config_.irqObserver(irq, true);
    return;
  }
  runHandler(irq, vector);
}

void Machine::runHandler(int irq, uint8_t vector) {
  if (Procedure p = pmIrq_[irq]) {
    p();
    return;
  }
  // Not handled in protected mode: the extender reflects it to the real-mode vector.
  now_ += bus::kRealModeCallPs;
  uint32_t fp = memory_.word(vector * 4) | (static_cast<uint32_t>(memory_.word(vector * 4 + 2)) << 16);
  Procedure p = procedureAt(fp);
  if (!p) throw MachineFault("interrupt vector " + std::to_string(vector) + " points at no code");
  p();
}

void Machine::idle() {
  TimePs next = events_.nextDeadline();
  TimePs step = bus::kIdleStepPs;
  if (interruptFlag_ && next != kNever && next > now_ + step) step = next - now_;
  spend(step);
  deliverInterrupts();
}

// --- ports --------------------------------------------------------------------------------------------
uint8_t Machine::in8Port(uint16_t port) {
  uint8_t v = 0xFF;
  if (isVgaPort(port)) {
    spend(bus::kVgaPortPs);
    v = vga_->readPort(port, now_);
  } else {
    spend(bus::kIsaPortPs);
    switch (port) {
      case pic::kMasterCommand: case pic::kMasterMask: case pic::kSlaveCommand: case pic::kSlaveMask:
        v = pic_.read(port);
        break;
      case pit::kChannel0: case pit::kChannel1: case pit::kChannel2: case pit::kControl: v = pit_.read(port, now_); break;
      case keyboard::kData: v = keyboard_.readData(now_); break;
      case 0x61: v = 0x20; break;
      case keyboard::kStatus: v = keyboard_.readStatus(now_); break;
      default:
        if (gf1_->claims(port)) {
          ++cardAccesses_;
          v = gf1_->read8(port, now_);
        }
    }
  }
  deliverInterrupts();
  return v;
}

/* A pass of the loop is three ISA accesses: out 43h (latch), in 40h, in 40h. One whose three
   accesses all end before the next event lets nothing happen (no event runs, no request is raised,
   so none is delivered) and changes nothing but the time and the latch: it is answered from the
   counter at the latch's time. A pass the next event falls in, or a counter in another state, goes
   access by access. */
uint16_t Machine::pollTimer(bool (*done)(const void*, uint16_t), TimerWalk walk, const void* context) {
  constexpr TimePs kPass = 3 * bus::kIsaPortPs;
  for (;;) {
    const Pic::Chip& m = pic_.master();
    const Pic::Chip& sl = pic_.slave();
    bool requestStands = interruptFlag_ && ((m.irr & ~m.imr) | (sl.irr & ~sl.imr));
    if (timerPassesWhole_ && !portWrites_ && !requestStands && pit_.readsWholeCounts()) {
      TimePs deadline = events_.nextDeadline();
      int64_t passes = deadline > now_ ? (deadline - now_ - 1) / kPass : 0;  // each ends before it
      bool ended = false;
      uint16_t count = 0;
      int64_t made = pit_.wholeCounts(now_ + bus::kIsaPortPs, kPass, passes, done, walk, context, ended, count);
      now_ += made * kPass;
      if (ended) return count;
    }
    out8(pit::kControl, pit::kLatchChannel0);
    uint8_t lo = in8(pit::kChannel0);
    uint8_t hi = in8(pit::kChannel0);
    uint16_t count = static_cast<uint16_t>(lo | (hi << 8));
    if (done(context, count)) return count;
  }
}

// Whole reads of 3DAh, up to the last one before the bits of `mask` can change or the next event.
void Machine::skipStatusReads(uint8_t mask) {
  TimePs change = vga_->nextStatusChange(now_, mask);
  TimePs target = std::min(change, events_.nextDeadline());
  if (target != kNever && target > now_ + bus::kVgaPortPs) {
    TimePs gap = target - now_ - bus::kVgaPortPs;
    gap -= gap % bus::kVgaPortPs;  // whole reads only
    if (gap > 0) spend(gap);
  }
}

/* After a read that did not end the loop, the reads before the loop's bits can next change would
   not end it either: they are skipped. Nothing happens in between (the skip stops short of the
   next event, and the read before delivered what was requested), and a read of 3DAh changes
   nothing but the attribute flip-flop, which every read resets. After a read that an interrupt
   handler followed, the value read is no longer the one the bits have now: the next read is made. */
uint8_t Machine::pollPort(uint16_t port, uint8_t mask, uint8_t until) {
  for (;;) {
    TimePs before = now_;
    uint8_t v = in8(port);
    if ((v & mask) == until) return v;
    if (port == 0x3DA && statusSkips_ && now_ == before + bus::kVgaPortPs) skipStatusReads(mask);
  }
}

uint16_t Machine::in16(uint16_t port) {
  if (gf1_->claims(port) && gf1_->claims(static_cast<uint16_t>(port + 1))) {
    spend(bus::kIsaPortPs);
    ++cardAccesses_;
    uint16_t v = gf1_->read16(port, now_);
    deliverInterrupts();
    return v;
  }
  uint8_t lo = in8(port);
  uint8_t hi = in8(static_cast<uint16_t>(port + 1));
  return static_cast<uint16_t>(lo | (hi << 8));
}

void Machine::out8Port(uint16_t port, uint8_t value) {
  if (port == debugport::kPort) {  // costs nothing and lets nothing happen: a watched run is the same run
    debugPort_.write(value, now_, config_.rowSink);
    return;
  }
  if (portWrites_) portWrites_(port, value);
  if (isVgaPort(port)) {
    spend(bus::kVgaPortPs);
    vga_->writePort(port, value, now_);
  } else {
    spend(bus::kIsaPortPs);
    switch (port) {
      case pic::kMasterCommand: case pic::kMasterMask: case pic::kSlaveCommand: case pic::kSlaveMask:
        pic_.write(port, value); break;
      case pit::kChannel0: case pit::kChannel1: case pit::kChannel2: case pit::kControl:
        pit_.write(port, value, now_);
        break;
      default:
        if (gf1_->claims(port)) {
          ++cardAccesses_;
          gf1_->write8(port, value, now_);
        }
    }
  }
  deliverInterrupts();
}

void Machine::out16(uint16_t port, uint16_t value) {
  // A 16-bit OUT that the card or the VGA takes in one access is told here; any other goes
  // through out8, which tells its bytes.
  if (portWrites_ && ((gf1_->claims(port) && gf1_->claims(static_cast<uint16_t>(port + 1))) || isVgaPort(port))) {
    portWrites_(port, value & 0xFF);
    portWrites_(static_cast<uint16_t>(port + 1), value >> 8);
  }
  if (gf1_->claims(port) && gf1_->claims(static_cast<uint16_t>(port + 1))) {
    spend(bus::kIsaPortPs);
    ++cardAccesses_;
    gf1_->write16(port, value, now_);
    deliverInterrupts();
    return;
  }
  if (isVgaPort(port)) {  // one 16-bit OUT: index then data, in one bus cycle
    spend(bus::kVgaPortPs);
    vga_->writePort(port, value & 0xFF, now_);
    vga_->writePort(static_cast<uint16_t>(port + 1), value >> 8, now_);
    deliverInterrupts();
    return;
  }
  out8(port, value & 0xFF);
  out8(static_cast<uint16_t>(port + 1), value >> 8);
}

// --- video memory -------------------------------------------------------------------------------------
uint8_t Machine::readVideo(uint32_t linear) {
  spend(bus::kVideoMemoryPs);
  uint8_t v = vga_->readMemory(linear, now_);
  deliverInterrupts();
  return v;
}
void Machine::writeVideo(uint32_t linear, uint8_t value) {
  spend(bus::kVideoMemoryPs);
  vga_->writeMemory(linear, value, now_);
  deliverInterrupts();
}
// A 16-bit access is split by the VGA into two byte accesses, lower address first: a word read
// leaves the latches holding the higher byte's planes, and a word write uses the latches as they
// stand for both bytes (docs/hardware.md section 3.6).
uint16_t Machine::readVideo16(uint32_t linear) {
  spend(bus::kVideoMemoryPs);
  uint8_t lo = vga_->readMemory(linear, now_);
  uint8_t hi = vga_->readMemory(linear + 1, now_);
  deliverInterrupts();
  return static_cast<uint16_t>(lo | (hi << 8));
}
void Machine::writeVideo16(uint32_t linear, uint16_t value) {
  spend(bus::kVideoMemoryPs);
  vga_->writeMemory(linear, value & 0xFF, now_);
  vga_->writeMemory(linear + 1, value >> 8, now_);
  deliverInterrupts();
}

/* Nothing can be requested between events, nor by the end of a frame, so while no interrupt
   waits to be taken the VGA takes the accesses up to the one that would reach the next event, or
   the one that ends a frame, in one span; the access after that goes the ordinary way (it runs
   the event and takes what it requests after its read, as ever), and so does the first one when
   an interrupt is already waiting. */
void Machine::paintVideoRows(uint32_t linear, const uint8_t* values, uint32_t width, uint32_t rows, uint32_t pitch,
                             uint32_t valuePitch, uint32_t accessBytes) {
  if (accessBytes != 1 && accessBytes != 2) throw MachineFault("a video block access is one or two bytes");
  if (width == 0) return;
  if (width % accessBytes) throw MachineFault("a video block's rows are whole accesses");
  Vga::PaintRun run{linear, values, width, pitch, valuePitch, 0, rows, accessBytes};
  const Pic::Chip& m = pic_.master();
  const Pic::Chip& sl = pic_.slave();
  bool ordinary = interruptFlag_ && ((m.irr & ~m.imr) | (sl.irr & ~sl.imr));
  while (run.rowsLeft) {
    if (ordinary || !videoSpans_) {
      uint32_t a = run.linear + run.column;
      const uint8_t* v = run.values + run.column;
      if (accessBytes == 2) {
        readVideo16(a);
        writeVideo16(a, static_cast<uint16_t>(v[0] | v[1] << 8));
      } else {
        readVideo(a);
        writeVideo(a, v[0]);
      }
      run.column += accessBytes;
      if (run.column == run.width) {
        run.column = 0;
        --run.rowsLeft;
        run.linear += run.pitch;
        run.values += run.valuePitch;
      }
      ordinary = false;
      continue;
    }
    vga_->paintRun(run, now_, bus::kVideoMemoryPs);
    deliverInterrupts();
    ordinary = true;
  }
}

// --- frames -------------------------------------------------------------------------------------------
void Machine::onFrame(FrameImage& frame, TimePs at) {
  frames_ = frame.number + 1;
  gf1_->catchUp(at);
  audio_.clear();
  gf1_->takeOutput(audio_);
  backend_.takeAudio(audio_, gf1_->outputRateNum(), gf1_->outputRateDen(), at);
  backend_.presentFrame(frame, at);
  vga_->setRenderPixels(backend_.wantsPixels(frames_));
  backend_.deliverKeys(frames_, at, keyboard_);
  backend_.pace(at);
}

// --- extender services ------------------------------------------------------------------------------
uint16_t Machine::allocSelector() {
  selectors_.push_back(0);
  return static_cast<uint16_t>(selectors_.size() * 8 + 0x100);  // as descriptor-table selectors look
}
void Machine::setSelectorBase(uint16_t selector, uint32_t base) {
  size_t i = (selector - 0x100) / 8;
  if (selector < 0x108 || i - 1 >= selectors_.size()) throw MachineFault("invalid selector");
  selectors_[i - 1] = base;
}
void Machine::invalidSelector() const { throw MachineFault("invalid selector"); }

bool Machine::allocHighMemory(uint32_t bytes, uint32_t& linear) {
  uint32_t limit = Memory::kExtendedBase + std::min(config_.highMemoryLimitKb, config_.extendedKb) * 1024;
  uint32_t start = (highMemoryNext_ + 15) & ~15u;
  if (bytes > limit || start > limit - bytes) return false;
  linear = start;
  highMemoryNext_ = start + bytes;
  return true;
}

void Machine::realModeInterrupt(uint8_t vector, RealRegs& r) {
  spend(bus::kRealModeCallPs);
  if (vector == 0x21) {
    dos_->call(r);
  } else if (vector == 0x10) {
    uint8_t ah = r.ax >> 8;
    if (ah == 0x00) vga_->setMode(r.ax & 0xFF, now_);
    else if (ah == 0x02) vga_->biosSetCursor(r.dx >> 8, r.dx & 0xFF, now_);
    else if (ah == 0x0E) vga_->biosTeletype(r.ax & 0xFF, r.bx & 0xFF, now_);
  }
  deliverInterrupts();
}

void Machine::callRealMode(Procedure p) {
  spend(bus::kRealModeCallPs);
  p();
  deliverInterrupts();
}

// --- the program's front ends -----------------------------------------------------------------------
namespace cpu {
uint8_t in8(uint16_t port) { return bound().in8(port); }
uint16_t in16(uint16_t port) { return bound().in16(port); }
void out8(uint16_t port, uint8_t value) { bound().out8(port, value); }
void out16(uint16_t port, uint16_t value) { bound().out16(port, value); }
void cli() { bound().setInterruptFlag(false); }
void sti() { bound().setInterruptFlag(true); }
bool interruptsEnabled() { return bound().interruptFlag(); }
void idle() { bound().idle(); }
uint16_t pollTimer(TimerTest done, const void* context) { return bound().pollTimer(done, nullptr, context); }
uint16_t pollTimer(TimerTest done, TimerWalk walk, const void* context) {
  return bound().pollTimer(done, walk, context);
}
uint8_t pollPort(uint16_t port, uint8_t mask, uint8_t until) { return bound().pollPort(port, mask, until); }
}  // namespace cpu

namespace extender {
namespace {
bool isVideo(uint32_t base) { return base >= 0xA0000 && base < 0xC0000; }
}
Selector allocSelector() { return bound().allocSelector(); }
void setSelectorBase(Selector s, uint32_t base) { bound().setSelectorBase(s, base); }
uint8_t read8(Selector s, uint32_t off) {
  Machine& m = bound();
  uint32_t base = m.selectorBase(s);
  if (isVideo(base)) return m.readVideo(base + off);
  return *m.memory().at(base + off, 1);
}
uint16_t read16(Selector s, uint32_t off) {
  Machine& m = bound();
  uint32_t base = m.selectorBase(s);
  if (isVideo(base)) return m.readVideo16(base + off);
  return m.memory().word(base + off);
}
void write8(Selector s, uint32_t off, uint8_t v) {
  Machine& m = bound();
  uint32_t base = m.selectorBase(s);
  if (isVideo(base)) return m.writeVideo(base + off, v);
  *m.memory().at(base + off, 1) = v;
}
void write16(Selector s, uint32_t off, uint16_t v) {
  Machine& m = bound();
  uint32_t base = m.selectorBase(s);
  if (isVideo(base)) return m.writeVideo16(base + off, v);
  m.memory().setWord(base + off, v);
}
void paintRows(Selector s, uint32_t off, const uint8_t* values, uint32_t width, uint32_t rows, uint32_t pitch,
               uint32_t valuePitch) {
  Machine& m = bound();
  uint32_t base = m.selectorBase(s);
  if (isVideo(base)) return m.paintVideoRows(base + off, values, width, rows, pitch, valuePitch);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      *m.memory().at(base + off + r * pitch + c, 1) = values[r * valuePitch + c];
    }
}
void paintRows16(Selector s, uint32_t off, const uint8_t* values, uint32_t width, uint32_t rows, uint32_t pitch,
                 uint32_t valuePitch) {
  Machine& m = bound();
  uint32_t base = m.selectorBase(s);
  if (width % 2) throw MachineFault("a 16-bit block's rows are whole words");
  if (isVideo(base)) return m.paintVideoRows(base + off, values, width, rows, pitch, valuePitch, 2);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      *m.memory().at(base + off + r * pitch + c, 1) = values[r * valuePitch + c];
    }
}
uint8_t* flat(uint32_t address, uint32_t length) {
  if (address < 0xC0000 && address + static_cast<uint64_t>(length) > 0xA0000)
    throw MachineFault("flat access to the video window");
  return bound().memory().at(address, length);
}
uint32_t programBase() { return bound().programBase(); }
uint32_t pspAddress() { return static_cast<uint32_t>(bound().pspSegment()) * 16; }
bool allocHighMemory(uint32_t bytes, uint32_t& linear) { return bound().allocHighMemory(bytes, linear); }
Procedure getIrqHandler(int irq) { return bound().protectedIrqHandler(irq & 15); }
void setIrqHandler(int irq, Procedure handler) { bound().setProtectedIrqHandler(irq & 15, handler); }
void realModeInterrupt(uint8_t vector, RealRegs& regs) { bound().realModeInterrupt(vector, regs); }
void callRealMode(Procedure procedure) { bound().callRealMode(procedure); }
void exitToDos(uint8_t code) {
  bound().restoreMasksFoundAtStart();
  throw ProgramExit{code};
}
}  // namespace extender

namespace realmode {
void interrupt(uint8_t vector, RealRegs& regs) { bound().realModeInterrupt(vector, regs); }
uint8_t* memory(uint16_t segment, uint16_t offset, uint32_t length) {
  uint32_t a = static_cast<uint32_t>(segment) * 16 + offset;
  if (a < 0xC0000 && a + static_cast<uint64_t>(length) > 0xA0000) throw MachineFault("real-mode access to the video window");
  return bound().memory().at(a, length);
}
uint32_t farPointer(Procedure procedure) { return bound().farPointerOf(procedure); }
}  // namespace realmode
