// The virtual PC: one clock, the event queue, the devices, RAM, and the DOS, BIOS and extender
// services the program calls. The program reaches it only through the operations of cpu.h,
// extender.h, realmode.h (ports, memory, services), each of which costs the documented bus time,
// lets due events happen, and delivers interrupts as a CPU would between instructions.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/bus_timing.h"
#include "machine/debug_port.h"
#include "machine/dos.h"
#include "machine/extender.h"
#include "machine/gf1.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/ports.h"
#include "machine/scheduler.h"
#include "machine/time.h"
#include "machine/vga.h"

using Procedure = void (*)();
using RealRegs = extender::RealRegs;

struct MachineConfig {
  uint32_t extendedKb = 4096;        // RAM above 1 MB that the extender can hand out
  uint32_t highMemoryLimitKb = 4096; // most the extender's high-memory allocation gives
  bool cardPresent = true;
  uint16_t cardPort = 0x220;         // the card's jumpers
  uint32_t conventionalKb = Dos::kTunedFreeKb;  // conventional memory DOS leaves free before the program
  uint32_t conventionalLimitBytes = 0;  // 0 = all; else DOS allocations fail past this many free bytes
  int failDosAllocation = 0;         // n > 0: the n-th DOS allocation (function 48h) of the run fails
  std::string dosDirectory = ".";    // the host folder that is DOS's current directory
  std::vector<std::pair<std::string, std::string>> environment;  // DOS environment, in order
  std::map<std::string, std::vector<uint8_t>> virtualFiles;      // files that stand in the DOS directory
  const uint8_t* romFont8x16 = nullptr;  // 4 KB; nullptr = the built-in placeholder
  std::function<void(const std::string&)> consoleSink;  // DOS output also goes here (the host terminal)
  debugport::RowSink rowSink;  // the rows the replay reports on the debug port (empty: nowhere)
  // Tests: called as the machine enters an IRQ's handler (returned = false) and after it returns.
  std::function<void(int irq, bool returned)> irqObserver;
};

class Machine {
 public:
  Machine(const MachineConfig& config, Backend& backend);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Loading the program: PSP, environment, the load image after the PSP, as DOS would.
  void loadProgram(const unsigned char* image, uint32_t imageBytes);
  uint32_t programBase() const { return programBase_; }
  // The extender's exit: puts back the interrupt controller masks it found when the program started.
  void restoreMasksFoundAtStart();
  uint16_t pspSegment() const { return pspSegment_; }

  // --- what the CPU does (cpu.h, extender.h and realmode.h are thin front ends to these) ---
  TimePs now() const { return now_; }
  // Time passes; due events run (interrupts are delivered after the access that spent it).
  void spend(TimePs cost) {
    now_ += cost;
    if (events_.nextDeadline() <= now_) events_.runDue(now_);
  }
  // Port 40h read and the timer's latch command (the accesses of a polling loop) take the shortest
  // way; everything else is decoded in in8Port and out8Port.
  uint8_t in8(uint16_t port) {
    if (port != pit::kChannel0) return in8Port(port);
    spend(bus::kIsaPortPs);
    uint8_t v = pit_.readData(now_);
    deliverInterrupts();
    return v;
  }
  void out8(uint16_t port, uint8_t value) {
    if (port != pit::kControl || value != pit::kLatchChannel0 || portWrites_) return out8Port(port, value);
    spend(bus::kIsaPortPs);
    pit_.latchCommand(now_);
    deliverInterrupts();
  }
  uint16_t in16(uint16_t port);
  void out16(uint16_t port, uint16_t value);
  uint8_t readVideo(uint32_t linear);
  void writeVideo(uint32_t linear, uint8_t value);
  uint16_t readVideo16(uint32_t linear);
  void writeVideo16(uint32_t linear, uint16_t value);
  // Rows of `width` bytes at successive addresses from linear, `pitch` apart: each byte read and
  // then written with values[column], the values' rows `valuePitch` apart. The same result, time
  // and interrupts as readVideo and writeVideo byte by byte (with accessBytes 2: readVideo16 and
  // writeVideo16 word by word, width even); the VGA takes the accesses between events in one
  // span unless spans are switched off.
  void paintVideoRows(uint32_t linear, const uint8_t* values, uint32_t width, uint32_t rows, uint32_t pitch,
                      uint32_t valuePitch, uint32_t accessBytes = 1);
  void setVideoSpans(bool on) { videoSpans_ = on; }
  // The loop of cpu::pollTimer. Whole passes (the latch command, both bytes) that end before the
  // next event are answered from the counter alone unless that is switched off, for tests.
  uint16_t pollTimer(bool (*done)(const void* context, uint16_t count), TimerWalk walk, const void* context);
  void setTimerPassesWhole(bool on) { timerPassesWhole_ = on; }
  // The loop of cpu::pollPort. On Input Status 1 the reads before the next change of the loop's
  // bits (or the next event) are skipped unless that is switched off, for tests.
  uint8_t pollPort(uint16_t port, uint8_t mask, uint8_t until);
  void setStatusSkips(bool on) { statusSkips_ = on; }
  void idle();
  void setInterruptFlag(bool on);
  bool interruptFlag() const { return interruptFlag_; }
  // After every access: nearly always nothing is requested, which two register tests tell.
  void deliverInterrupts() {
    if (!interruptFlag_) return;
    const Pic::Chip& m = pic_.master();
    const Pic::Chip& sl = pic_.slave();
    if ((m.irr & ~m.imr) | (sl.irr & ~sl.imr)) deliverPendingInterrupts();
  }

  // Real-mode code: far pointers of the program's real-mode procedures, and the vector table.
  uint32_t farPointerOf(Procedure p);  // segment << 16 | offset
  Procedure procedureAt(uint32_t farPointer) const;
  void realModeInterrupt(uint8_t vector, RealRegs& regs);
  void callRealMode(Procedure p);

  // Protected-mode IRQ handlers set through the extender (nullptr: reflected to real mode).
  Procedure protectedIrqHandler(int irq) const { return pmIrq_[irq]; }
  void setProtectedIrqHandler(int irq, Procedure p) { pmIrq_[irq] = p; }

  // The devices and services, for the platform's own code and for tests.
  Scheduler& events() { return events_; }
  Pic& pic() { return pic_; }
  Pit& pit() { return pit_; }
  Keyboard& keyboard() { return keyboard_; }
  Vga& vga() { return *vga_; }
  Gf1& gf1() { return *gf1_; }
  Memory& memory() { return memory_; }
  Dos& dos() { return *dos_; }
  const MachineConfig& config() const { return config_; }
  uint64_t framesShown() const { return frames_; }
  uint64_t cardAccesses() const { return cardAccesses_; }  // port accesses the card answered
  // Tests: every byte the program writes to a port, in order, as it is written (a 16-bit OUT as
  // its low byte at port, then its high byte at port + 1). Empty: nothing is called.
  void observePortWrites(std::function<void(uint16_t port, uint8_t value)> observer) {
    portWrites_ = std::move(observer);
  }

  // Extender services.
  uint16_t allocSelector();
  void setSelectorBase(uint16_t selector, uint32_t base);
  uint32_t selectorBase(uint16_t selector) const {
    size_t i = static_cast<size_t>(selector - 0x108) / 8;
    if (selector < 0x108 || i >= selectors_.size()) invalidSelector();
    return selectors_[i];
  }
  bool allocHighMemory(uint32_t bytes, uint32_t& linear);

  // Host standard output for DOS's print function.
  std::string& consoleText() { return console_; }

 private:
  uint8_t in8Port(uint16_t port);
  void out8Port(uint16_t port, uint8_t value);
  void skipStatusReads(uint8_t mask);
  void onFrame(FrameImage& frame, TimePs at);
  void dispatchIrq(int irq, uint8_t vector);
  void runHandler(int irq, uint8_t vector);
  void deliverPendingInterrupts();
  [[noreturn]] void invalidSelector() const;
  void installBiosVectors();

  MachineConfig config_;
  Backend& backend_;
  TimePs now_ = 0;
  bool interruptFlag_ = false;
  bool videoSpans_ = true;
  bool timerPassesWhole_ = true;
  bool statusSkips_ = true;
  int interruptDepth_ = 0;
  Scheduler events_;
  debugport::Decoder debugPort_;
  Pic pic_;
  Pit pit_;
  Keyboard keyboard_;
  Memory memory_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Gf1> gf1_;
  std::unique_ptr<Dos> dos_;
  Procedure pmIrq_[16] = {};
  std::map<uint32_t, Procedure> realProcs_;
  std::map<Procedure, uint32_t> realPtrs_;
  uint16_t nextRealOffset_ = 0x0100;
  std::vector<uint32_t> selectors_;
  uint32_t highMemoryNext_ = Memory::kExtendedBase;
  uint32_t programBase_ = 0;
  uint16_t pspSegment_ = 0;
  uint8_t masterMaskAtStart_ = 0, slaveMaskAtStart_ = 0;
  uint64_t frames_ = 0;
  std::function<void(uint16_t, uint8_t)> portWrites_;
  uint64_t cardAccesses_ = 0;
  std::vector<int16_t> audio_;
  std::string console_;
};

// The machine the running program is bound to (the "processor" its instructions run on). Set by
// the runner for the length of one run; the program never sees it directly.
Machine& currentMachine();
class MachineBinding {
 public:
  explicit MachineBinding(Machine& m);
  ~MachineBinding();
 private:
  Machine* previous_;
};
