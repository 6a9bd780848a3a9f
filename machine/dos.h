// DOS as the program uses it (INT 21h): memory blocks with memory control blocks over the 640 KB
// of conventional memory, files of the current directory read through handles, printing of
// "$"-terminated strings, the PSP and the environment block, and termination. Follows the DOS 5
// behaviour of these functions, including its quirk that a resize which cannot grow a block as
// far as asked grows it as far as it can.
// Also offered, since every DOS has them: 25h/35h (set and get an interrupt vector), 30h (version:
// 5.0) and 62h (the PSP).
// Not modelled: other functions (they fail with error 1), drives and paths, writing or creating
// files, FCBs, upper memory, allocation strategies other than first fit.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/extender.h"

class Memory;

class Dos {
 public:
  static constexpr uint16_t kTopSegment = 0xA000;       // 640 KB
  // Conventional memory free before the program, as MEM reports it: a PC tuned for demos (DOS
  // loaded high, its drivers in upper memory) left 634 KB, the first free paragraph at 0180h.
  static constexpr uint32_t kTunedFreeKb = 634;
  static constexpr uint32_t kMaxFreeKb = kTunedFreeKb;
  static constexpr uint32_t kMinFreeKb = 64;   // where a program loader of any size still fits its PSP
  static constexpr uint16_t kEnvironmentParagraphs = 0x100;  // 4 KB, as COMMAND.COM /E:4096 would give
  static constexpr uint16_t kOwnerDos = 0x0008;         // owner of DOS's own blocks

  struct Hooks {
    void (*print)(void* ctx, const std::string& text) = nullptr;  // function 09h
    void* ctx = nullptr;
  };

  // freeKb: the conventional memory DOS leaves free below 640 KB (kMinFreeKb .. kMaxFreeKb); DOS,
  // its buffers and its drivers lie below it.
  Dos(Memory& memory, std::string directory, std::map<std::string, std::vector<uint8_t>> virtualFiles,
      Hooks hooks, uint32_t freeKb = kTunedFreeKb);
  uint16_t firstMcbSegment() const { return firstMcb_; }

  // Loads a program of imageBytes: environment block, PSP, the image after it. The program's
  // block gets all memory that is left, as DOS gives it to a program that asks for the most.
  // Conventional memory starts afresh (one free block), as after the previous program's exit.
  void loadProgram(const std::vector<std::pair<std::string, std::string>>& environment, const unsigned char* image,
                   uint32_t imageBytes, uint16_t& pspSegment, uint32_t& imageAddress);
  // NAME=VALUE strings the last loadProgram could not fit into the 4 KB environment (left out).
  const std::vector<std::string>& environmentLeftOut() const { return leftOut_; }

  // INT 21h. May throw ProgramExit (function 4Ch).
  void call(extender::RealRegs& r);

  // Fault injection and limits for tests.
  void setFailAllocation(int nth) { failAllocation_ = nth; }
  // At most this many bytes in the blocks the program holds through function 48h (0 = no limit):
  // a machine with less free conventional memory than this one.
  void setAllocationLimit(uint32_t bytes) { allocationLimitParagraphs_ = (bytes + 15) / 16; }
  int allocationsMade() const { return allocations_; }
  // Paragraphs in the largest free block, and the whole chain's consistency.
  uint16_t largestFree() const;
  bool chainValid() const;
  size_t openHandles() const { return files_.size(); }

  // File names DOS would accept in the current directory: a name of 1-8 characters and an
  // extension of up to 3, no path separator, no drive, no "..", no wildcards.
  static bool acceptableName(const std::string& name);

 private:
  struct Mcb {
    uint16_t segment;
    char kind;
    uint16_t owner;
    uint16_t size;
  };
  Mcb readMcb(uint16_t seg) const;
  void writeMcb(uint16_t seg, char kind, uint16_t owner, uint16_t size);
  void mergeFree();
  bool inChain(uint16_t mcbSegment) const;
  uint16_t allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest);
  uint16_t resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
  uint16_t release(uint16_t segment);
  int openFile(const std::string& name);
  uint32_t allocatedByProgram() const;  // paragraphs in the program's blocks other than its own and the environment

  Memory& memory_;
  uint16_t firstMcb_;  // the first memory control block; the first free paragraph follows it
  std::string directory_;
  std::map<std::string, std::vector<uint8_t>> virtualFiles_;
  Hooks hooks_;
  uint16_t psp_ = 0;
  uint16_t environment_ = 0;
  uint32_t allocationLimitParagraphs_ = 0;
  struct File {
    std::vector<uint8_t> data;
    uint32_t position = 0;
  };
  std::map<uint16_t, File> files_;
  std::vector<std::string> leftOut_;
  int failAllocation_ = 0;
  int allocations_ = 0;
};
