#include "machine/dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "machine/memory.h"

namespace {
constexpr uint16_t kErrInvalidFunction = 1, kErrFileNotFound = 2, kErrPathNotFound = 3, kErrTooManyFiles = 4,
                   kErrAccessDenied = 5, kErrInvalidHandle = 6, kErrMcbDestroyed = 7, kErrNoMemory = 8,
                   kErrInvalidBlock = 9;
constexpr uint32_t kMaxFileBytes = 16u << 20;  // larger files are refused rather than read whole
constexpr uint16_t kFirstFileHandle = 5;       // 0-4 are the standard devices
constexpr size_t kMaxHandles = 15;             // a 20-entry handle table less the standard devices
constexpr uint32_t kChainGuard = 0xA000;       // more MCBs than paragraphs cannot be a chain
const char kProgramPath[] = "C:\\QUOVEL#1.EXE";
const char kProgramMcbName[8] = {'Q', 'U', 'O', 'V', 'E', 'L', '#', '1'};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
void fail(extender::RealRegs& r, uint16_t code) {
  r.ax = code;
  r.flags |= 1;
}
void ok(extender::RealRegs& r) { r.flags &= static_cast<uint16_t>(~1u); }
uint32_t linear(uint16_t segment, uint16_t offset) { return static_cast<uint32_t>(segment) * 16 + offset; }
}  // namespace

Dos::Dos(Memory& memory, std::string directory, std::map<std::string, std::vector<uint8_t>> virtualFiles, Hooks hooks,
         uint32_t freeKb)
    : memory_(memory),
      firstMcb_(static_cast<uint16_t>(kTopSegment - std::clamp(freeKb, kMinFreeKb, kMaxFreeKb) * 64 - 1)),
      directory_(std::move(directory)),
      hooks_(hooks) {
  for (auto& [name, data] : virtualFiles) virtualFiles_[lower(name)] = std::move(data);
  // One free block from the first MCB to the top of conventional memory.
  writeMcb(firstMcb_, 'Z', 0, static_cast<uint16_t>(kTopSegment - firstMcb_ - 1));
}

// --- memory control blocks ---------------------------------------------------------------------
// An MCB is the paragraph before its block: byte 0 'M' (more follow) or 'Z' (the last), the
// owner's PSP segment at 1 (0 = free), the size in paragraphs at 3, the owner's name at 8.

Dos::Mcb Dos::readMcb(uint16_t seg) const {
  const uint8_t* p = const_cast<Memory&>(memory_).at(static_cast<uint32_t>(seg) * 16, 16);
  return {seg, static_cast<char>(p[0]), static_cast<uint16_t>(p[1] | (p[2] << 8)), static_cast<uint16_t>(p[3] | (p[4] << 8))};
}

void Dos::writeMcb(uint16_t seg, char kind, uint16_t owner, uint16_t size) {
  uint8_t* p = memory_.at(static_cast<uint32_t>(seg) * 16, 16);
  p[0] = static_cast<uint8_t>(kind);
  p[1] = owner & 0xFF;
  p[2] = owner >> 8;
  p[3] = size & 0xFF;
  p[4] = size >> 8;
}

bool Dos::chainValid() const {
  uint32_t seg = firstMcb_;
  for (uint32_t guard = 0; guard < kChainGuard; ++guard) {
    Mcb m = readMcb(static_cast<uint16_t>(seg));
    if (m.kind != 'M' && m.kind != 'Z') return false;
    uint32_t next = seg + 1 + m.size;
    if (next > kTopSegment) return false;
    if (m.kind == 'Z') return next == kTopSegment;
    seg = next;
  }
  return false;
}

// Whether mcbSegment is one of the chain's MCBs (the chain is known to be valid).
bool Dos::inChain(uint16_t mcbSegment) const {
  uint32_t seg = firstMcb_;
  while (seg < kTopSegment) {
    if (seg == mcbSegment) return true;
    Mcb m = readMcb(static_cast<uint16_t>(seg));
    if (m.kind == 'Z') return false;
    seg += 1u + m.size;
  }
  return false;
}

// DOS joins neighbouring free blocks when it walks the chain to allocate or resize.
void Dos::mergeFree() {
  uint16_t seg = firstMcb_;
  while (true) {
    Mcb m = readMcb(seg);
    if (m.kind == 'Z') return;
    uint16_t next = static_cast<uint16_t>(seg + 1 + m.size);
    Mcb n = readMcb(next);
    if (m.owner == 0 && n.owner == 0) {
      writeMcb(seg, n.kind, 0, static_cast<uint16_t>(m.size + 1 + n.size));
      continue;
    }
    seg = next;
  }
}

// The largest block an allocation could get: runs of neighbouring free blocks count as one.
uint16_t Dos::largestFree() const {
  if (!chainValid()) return 0;
  uint32_t best = 0, run = 0;
  bool inRun = false;
  uint32_t seg = firstMcb_;
  while (true) {
    Mcb m = readMcb(static_cast<uint16_t>(seg));
    if (m.owner == 0) {
      run = inRun ? run + 1 + m.size : m.size;
      inRun = true;
      best = std::max(best, run);
    } else {
      inRun = false;
    }
    if (m.kind == 'Z') break;
    seg += 1u + m.size;
  }
  return static_cast<uint16_t>(std::min<uint32_t>(best, 0xFFFF));
}

uint32_t Dos::allocatedByProgram() const {
  uint32_t total = 0;
  uint32_t seg = firstMcb_;
  while (true) {
    Mcb m = readMcb(static_cast<uint16_t>(seg));
    uint32_t block = seg + 1;
    if (m.owner == psp_ && psp_ && block != psp_ && block != environment_) total += m.size;
    if (m.kind == 'Z') return total;
    seg += 1u + m.size;
  }
}

// First fit, as DOS allocates by default. Returns 0 or a DOS error code.
uint16_t Dos::allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest) {
  if (!chainValid()) {
    largest = 0;
    return kErrMcbDestroyed;
  }
  mergeFree();
  uint16_t seg = firstMcb_;
  while (true) {
    Mcb m = readMcb(seg);
    if (m.owner == 0 && m.size >= paragraphs) {
      if (m.size > paragraphs) {
        uint16_t rest = static_cast<uint16_t>(seg + 1 + paragraphs);
        writeMcb(rest, m.kind, 0, static_cast<uint16_t>(m.size - paragraphs - 1));
        writeMcb(seg, 'M', owner, paragraphs);
      } else {
        writeMcb(seg, m.kind, owner, paragraphs);
      }
      segment = static_cast<uint16_t>(seg + 1);
      return 0;
    }
    if (m.kind == 'Z') break;
    seg = static_cast<uint16_t>(seg + 1 + m.size);
  }
  largest = largestFree();
  return kErrNoMemory;
}

uint16_t Dos::resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  largest = 0;
  if (!chainValid()) return kErrMcbDestroyed;
  uint16_t seg = static_cast<uint16_t>(segment - 1);
  if (!inChain(seg)) return kErrInvalidBlock;
  Mcb m = readMcb(seg);
  if (m.owner == 0) return kErrInvalidBlock;  // a free block is no one's to resize
  mergeFree();
  m = readMcb(seg);
  uint32_t available = m.size;
  char endKind = m.kind;
  if (m.kind == 'M') {
    Mcb n = readMcb(static_cast<uint16_t>(seg + 1 + m.size));
    if (n.owner == 0) {
      available += 1u + n.size;
      endKind = n.kind;
    }
  }
  uint16_t granted = static_cast<uint16_t>(std::min<uint32_t>(paragraphs, available));
  // What lies beyond the block becomes one free block (of 0 paragraphs when only its MCB fits).
  if (granted < available) {
    writeMcb(seg, 'M', m.owner, granted);
    writeMcb(static_cast<uint16_t>(seg + 1 + granted), endKind, 0, static_cast<uint16_t>(available - granted - 1));
  } else {
    writeMcb(seg, endKind, m.owner, granted);
  }
  if (paragraphs > available) {  // DOS grows the block as far as it can and still reports the failure
    largest = static_cast<uint16_t>(available);
    return kErrNoMemory;
  }
  return 0;
}

uint16_t Dos::release(uint16_t segment) {
  if (!chainValid()) return kErrMcbDestroyed;
  uint16_t seg = static_cast<uint16_t>(segment - 1);
  // The block must be one of the chain's, not any paragraph that looks like an MCB.
  if (!inChain(seg)) return kErrInvalidBlock;
  Mcb m = readMcb(seg);
  writeMcb(seg, m.kind, 0, m.size);
  return 0;
}

// --- loading the program -------------------------------------------------------------------------

void Dos::loadProgram(const std::vector<std::pair<std::string, std::string>>& environment, const unsigned char* image,
                      uint32_t imageBytes, uint16_t& pspSegment, uint32_t& imageAddress) {
  writeMcb(firstMcb_, 'Z', 0, static_cast<uint16_t>(kTopSegment - firstMcb_ - 1));
  files_.clear();
  leftOut_.clear();
  allocations_ = 0;

  uint16_t envSeg = 0, largest = 0;
  psp_ = 0;
  allocate(kEnvironmentParagraphs, kOwnerDos, envSeg, largest);
  environment_ = envSeg;
  // The environment: NAME=VALUE strings, an empty string, a count of 1 and the program's path.
  std::vector<uint8_t> env;
  const std::string path = kProgramPath;
  const size_t capacity = kEnvironmentParagraphs * 16u - (1 + 2 + path.size() + 1);
  for (const auto& [name, value] : environment) {
    std::string s = name + "=" + value;
    if (env.size() + s.size() + 1 > capacity) {  // what does not fit is left out, and named
      leftOut_.push_back(s);
      continue;
    }
    env.insert(env.end(), s.begin(), s.end());
    env.push_back(0);
  }
  if (env.empty()) env.push_back(0);  // an empty environment is one empty string
  env.push_back(0);
  env.push_back(1);
  env.push_back(0);
  env.insert(env.end(), path.begin(), path.end());
  env.push_back(0);
  uint8_t* envBlock = memory_.at(static_cast<uint32_t>(envSeg) * 16, kEnvironmentParagraphs * 16u);
  std::memset(envBlock, 0, kEnvironmentParagraphs * 16u);
  std::memcpy(envBlock, env.data(), env.size());

  // The program's block takes everything that is left.
  uint16_t progSeg = 0;
  uint16_t all = largestFree();
  allocate(all, kOwnerDos, progSeg, largest);
  psp_ = progSeg;
  uint16_t progMcb = static_cast<uint16_t>(progSeg - 1);
  writeMcb(progMcb, readMcb(progMcb).kind, psp_, all);
  std::memcpy(memory_.at(static_cast<uint32_t>(progMcb) * 16 + 8, 8), kProgramMcbName, 8);
  writeMcb(static_cast<uint16_t>(envSeg - 1), 'M', psp_, kEnvironmentParagraphs);

  // The PSP.
  uint8_t* psp = memory_.at(static_cast<uint32_t>(psp_) * 16, 256);
  std::memset(psp, 0, 256);
  psp[0x00] = 0xCD;  // INT 20h
  psp[0x01] = 0x20;
  uint16_t end = static_cast<uint16_t>(psp_ + all);  // first segment past the program's block
  psp[0x02] = end & 0xFF;
  psp[0x03] = end >> 8;
  for (int i = 0; i < 3; ++i) {  // INT 22h-24h as they were when the program started
    uint32_t vector = static_cast<uint32_t>(0x22 + i) * 4;
    std::memcpy(psp + 0x0A + 4 * i, memory_.at(vector, 4), 4);
  }
  const uint8_t handles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(psp + 0x18, handles, sizeof handles);
  psp[0x2C] = envSeg & 0xFF;
  psp[0x2D] = envSeg >> 8;
  psp[0x32] = sizeof handles;
  psp[0x34] = 0x18;  // the handle table's far pointer: PSP:0018h
  psp[0x36] = psp_ & 0xFF;
  psp[0x37] = psp_ >> 8;
  psp[0x50] = 0xCD;  // INT 21h, RETF
  psp[0x51] = 0x21;
  psp[0x52] = 0xCB;
  std::memset(psp + 0x5D, ' ', 11);  // the two default FCBs, blank
  std::memset(psp + 0x6D, ' ', 11);
  psp[0x80] = 0;     // an empty command tail
  psp[0x81] = 0x0D;

  imageAddress = static_cast<uint32_t>(psp_) * 16 + 256;
  uint32_t room = static_cast<uint32_t>(all) * 16 - 256;
  if (imageBytes > room) throw MachineFault("Program too big to fit in memory: " + std::to_string(imageBytes) + " bytes in the " + std::to_string(room) + " that DOS leaves");
  std::memcpy(memory_.at(imageAddress, imageBytes), image, imageBytes);
  pspSegment = psp_;
}

// --- files ---------------------------------------------------------------------------------------

bool Dos::acceptableName(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && (ext.empty() || ext.find('.') != std::string::npos)) return false;
  for (unsigned char c : base + ext)
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"*+,/:;<=>?[\\]|", c)) return false;
  return true;
}

int Dos::openFile(const std::string& name) {
  if (!acceptableName(name)) {
    bool path = name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos;
    return -static_cast<int>(path ? kErrPathNotFound : kErrFileNotFound);
  }
  if (files_.size() >= kMaxHandles) return -static_cast<int>(kErrTooManyFiles);
  std::string key = lower(name);
  File f;
  auto v = virtualFiles_.find(key);
  if (v != virtualFiles_.end()) {
    f.data = v->second;
  } else {
    // DOS names are case-insensitive: find the host file whose name matches regardless of case.
    std::string found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
      if (lower(it->path().filename().string()) == key && it->is_regular_file(ec)) {
        found = it->path().string();
        break;
      }
    }
    if (found.empty()) return -static_cast<int>(kErrFileNotFound);
    std::ifstream in(found, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (!in || size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) return -static_cast<int>(kErrAccessDenied);
    in.seekg(0);
    f.data.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(f.data.data()), size);
    if (!in) return -static_cast<int>(kErrAccessDenied);
  }
  uint16_t handle = kFirstFileHandle;
  while (files_.count(handle)) ++handle;
  files_[handle] = std::move(f);
  return handle;
}

// --- INT 21h -------------------------------------------------------------------------------------

void Dos::call(extender::RealRegs& r) {
  uint8_t ah = r.ax >> 8;
  uint8_t al = r.ax & 0xFF;
  switch (ah) {
    case 0x09: {  // print the "$"-terminated string at DS:DX
      std::string text;
      uint32_t a = linear(r.ds, r.dx);
      for (uint32_t i = 0; i < 65536 && memory_.inRange(a + i, 1); ++i) {
        char c = static_cast<char>(*memory_.at(a + i, 1));
        if (c == '$') break;
        text.push_back(c);
      }
      if (hooks_.print) hooks_.print(hooks_.ctx, text);
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | '$');
      return ok(r);
    }
    case 0x25:  // set interrupt vector AL to DS:DX
      memory_.setWord(al * 4u, r.dx);
      memory_.setWord(al * 4u + 2, r.ds);
      return ok(r);
    case 0x30:  // version: 5.0
      r.ax = 0x0005;
      r.bx = 0;
      r.cx = 0;
      return ok(r);
    case 0x35:  // get interrupt vector AL into ES:BX
      r.bx = memory_.word(al * 4u);
      r.es = memory_.word(al * 4u + 2);
      return ok(r);
    case 0x3D: {  // open the ASCIIZ name at DS:DX; AL = access mode
      std::string name;
      uint32_t a = linear(r.ds, r.dx);
      for (uint32_t i = 0; i < 128 && memory_.inRange(a + i, 1); ++i) {
        char c = static_cast<char>(*memory_.at(a + i, 1));
        if (!c) break;
        name.push_back(c);
      }
      if ((al & 0x07) != 0) return fail(r, kErrAccessDenied);  // the disk is read-only here
      int h = openFile(name);
      if (h < 0) return fail(r, static_cast<uint16_t>(-h));
      r.ax = static_cast<uint16_t>(h);
      return ok(r);
    }
    case 0x3E:  // close
      if (!files_.erase(r.bx)) return fail(r, kErrInvalidHandle);
      return ok(r);
    case 0x3F: {  // read CX bytes into DS:DX
      auto it = files_.find(r.bx);
      if (it == files_.end()) return fail(r, kErrInvalidHandle);
      File& f = it->second;
      uint32_t a = linear(r.ds, r.dx);
      uint32_t left = f.position < f.data.size() ? static_cast<uint32_t>(f.data.size() - f.position) : 0;
      uint32_t n = std::min<uint32_t>(r.cx, left);
      // A read that would run past conventional memory stops at its end (DOS would write on into
      // the video window).
      uint32_t top = static_cast<uint32_t>(kTopSegment) * 16;
      n = a >= top ? 0 : std::min(n, top - a);
      if (n) std::memcpy(memory_.at(a, n), f.data.data() + f.position, n);
      f.position += n;
      r.ax = static_cast<uint16_t>(n);
      return ok(r);
    }
    case 0x42: {  // seek: AL = 0 from the start (CX:DX unsigned), 1 from here, 2 from the end (signed)
      auto it = files_.find(r.bx);
      if (it == files_.end()) return fail(r, kErrInvalidHandle);
      File& f = it->second;
      uint32_t offset = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
      uint32_t base;
      if (al == 0) base = 0;
      else if (al == 1) base = f.position;
      else if (al == 2) base = static_cast<uint32_t>(f.data.size());
      else return fail(r, kErrInvalidFunction);
      // The pointer is 32 bits: before the start it wraps, and reads there find nothing, as in DOS.
      f.position = base + offset;
      r.dx = static_cast<uint16_t>(f.position >> 16);
      r.ax = static_cast<uint16_t>(f.position & 0xFFFF);
      return ok(r);
    }
    case 0x48: {  // allocate BX paragraphs
      ++allocations_;
      uint16_t seg = 0, largest = 0;
      if (failAllocation_ > 0 && allocations_ == failAllocation_) {
        r.bx = largestFree();
        return fail(r, kErrNoMemory);
      }
      if (allocationLimitParagraphs_ && chainValid()) {
        uint32_t used = allocatedByProgram();
        uint32_t room = used < allocationLimitParagraphs_ ? allocationLimitParagraphs_ - used : 0;
        if (r.bx > room) {
          r.bx = static_cast<uint16_t>(std::min<uint32_t>(room, largestFree()));
          return fail(r, kErrNoMemory);
        }
      }
      if (uint16_t e = allocate(r.bx, psp_ ? psp_ : kOwnerDos, seg, largest)) {
        r.bx = largest;
        return fail(r, e);
      }
      r.ax = seg;
      return ok(r);
    }
    case 0x49:  // free the block at ES
      if (uint16_t e = release(r.es)) return fail(r, e);
      return ok(r);
    case 0x4A: {  // resize the block at ES to BX paragraphs
      uint16_t largest = 0;
      if (uint16_t e = resize(r.es, r.bx, largest)) {
        r.bx = largest;
        return fail(r, e);
      }
      return ok(r);
    }
    case 0x4C: throw ProgramExit{al};
    case 0x62:  // the PSP
      r.bx = psp_;
      return ok(r);
    default: return fail(r, kErrInvalidFunction);
  }
}
